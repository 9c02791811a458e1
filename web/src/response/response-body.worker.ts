// Decodes and lays out response bodies off the page's thread: megabytes of JSON take long enough
// to format that doing it on the page would hold the window.
import { bodyAssembler, type BodyMessage } from "./body-pieces";
import { prepareBody } from "./prepared-body";
import { thrownMessage } from "@velorn/shared/errors/thrown-message";

const assemble = bodyAssembler();

self.addEventListener("message", (event: MessageEvent<BodyMessage>) => {
  const ask = assemble(event.data);
  if (!ask) return;
  const { id, input } = ask;
  try {
    self.postMessage({ id, body: prepareBody(input) });
  } catch (error) {
    self.postMessage({ id, error: thrownMessage(error) });
  }
});
