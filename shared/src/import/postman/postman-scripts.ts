import type { Scripts } from "../../schemas/request-parts";
import { asText, objectEntries, isJsonObject } from "../convert";

const SCRIPT_OF: Readonly<Record<string, keyof Scripts>> = { prerequest: "preRequest", test: "postResponse" };

/**
 * Scripts are kept byte for byte: the sandbox also offers the script API under Postman's name. An
 * item may carry several events of one kind, all of which ran where it was written, so they are
 * joined in their order, one line feed between them.
 */
export function importPostmanScripts(events: unknown): Scripts {
  const scripts: Scripts = { preRequest: "", postResponse: "" };
  for (const event of objectEntries(events)) {
    const exec = isJsonObject(event.script) ? event.script.exec : undefined;
    const text = Array.isArray(exec) ? exec.map(asText).join("\n") : asText(exec);
    const kind = typeof event.listen === "string" && Object.hasOwn(SCRIPT_OF, event.listen) ? SCRIPT_OF[event.listen] : undefined;
    if (kind === undefined || event.disabled === true || text.trim() === "") continue;
    scripts[kind] = scripts[kind] === "" ? text : `${scripts[kind]}\n${text}`;
  }
  return scripts;
}
