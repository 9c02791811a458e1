const CURL_COMMAND = /^\s*curl(?:\.exe)?\s/i;

/** Whether the text is a curl command line: the word curl (or curl.exe), any case, then white space. */
export function isCurlCommand(text: string): boolean {
  return CURL_COMMAND.test(text);
}
