// Decodes and lays out response bodies off the page's thread: megabytes of JSON take long enough
// to format that doing it on the page would hold the window.
import { prepareBody, type BodyInput } from "./prepared-body";
import { thrownMessage } from "@velorn/shared/errors/thrown-message";

self.addEventListener("message", (event: MessageEvent<{ id: number; input: BodyInput }>) => {
  const { id, input } = event.data;
  try {
    self.postMessage({ id, body: prepareBody(input) });
  } catch (error) {
    self.postMessage({ id, error: thrownMessage(error) });
  }
});
