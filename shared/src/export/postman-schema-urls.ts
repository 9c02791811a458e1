/** Where the Postman Collection v2.1.0 schema is published; exports name it in `info.schema`. */
export const POSTMAN_COLLECTION_V21_SCHEMA = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";

/** The two host names under which the Postman collection schemas are published. */
export const POSTMAN_SCHEMA_HOSTS = ["schema.getpostman.com", "schema.postman.com"] as const;
