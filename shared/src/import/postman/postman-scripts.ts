import type { Scripts } from "../../schemas/request-parts";
import { asText, objectEntries, isJsonObject } from "../convert";

/** Scripts are kept byte for byte: the sandbox also offers the script API under Postman's name. */
export function importPostmanScripts(events: unknown): Scripts {
  const scripts: Scripts = { preRequest: "", postResponse: "" };
  for (const event of objectEntries(events)) {
    const exec = isJsonObject(event.script) ? event.script.exec : undefined;
    const text = Array.isArray(exec) ? exec.map(asText).join("\n") : asText(exec);
    if (event.disabled === true || text.trim() === "") continue;
    if (event.listen === "prerequest") scripts.preRequest = text;
    else if (event.listen === "test") scripts.postResponse = text;
  }
  return scripts;
}
