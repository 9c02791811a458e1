import type { Scripts } from "../../schemas/request-parts";
import { asText, objectEntries, isJsonObject } from "../convert";

const SCRIPT_OF: Readonly<Record<string, keyof Scripts>> = { prerequest: "preRequest", test: "postResponse" };

/**
 * Several events joined into one script, in their order. Each ran on its own where it was written,
 * so each gets a block of its own: two that declare the same name would otherwise not even parse.
 */
function joinedEvents(texts: readonly string[]): string {
  return texts.length === 1 ? texts[0]! : texts.map((text) => `{\n${text}\n}`).join("\n");
}

/**
 * Scripts are kept byte for byte: the sandbox also offers the script API under Postman's name. An
 * item may carry several events of one kind, all of which ran where it was written, so all are kept.
 */
export function importPostmanScripts(events: unknown): Scripts {
  const texts: Record<keyof Scripts, string[]> = { preRequest: [], postResponse: [] };
  for (const event of objectEntries(events)) {
    const exec = isJsonObject(event.script) ? event.script.exec : undefined;
    const text = Array.isArray(exec) ? exec.map(asText).join("\n") : asText(exec);
    const kind = typeof event.listen === "string" && Object.hasOwn(SCRIPT_OF, event.listen) ? SCRIPT_OF[event.listen] : undefined;
    if (kind === undefined || event.disabled === true || text.trim() === "") continue;
    texts[kind].push(text);
  }
  return { preRequest: joinedEvents(texts.preRequest), postResponse: joinedEvents(texts.postResponse) };
}
