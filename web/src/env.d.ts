/** The API origin the build was made for. */
declare const API_BASE_URL: string;
