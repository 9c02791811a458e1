// Small import documents for the dialogs' tests.

/** A Postman v2.1 collection text with `requests` requests in one folder. */
export function postmanCollectionText(name: string, requests: number): string {
  return JSON.stringify({
    info: { _postman_id: "c-1", name, schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
    item: [
      {
        name: "Orders",
        item: Array.from({ length: requests }, (_, index) => ({ name: `Request ${index + 1}`, request: { method: "GET", url: `https://api.example.com/${index}` } })),
      },
    ],
  });
}

export const postmanEnvironmentText = (name: string) =>
  JSON.stringify({ name, values: [{ key: "baseUrl", value: "https://api.example.com", enabled: true }], _postman_variable_scope: "environment" });

/** An OpenAPI 3.0 document in YAML with three operations on two paths. */
export const OPENAPI_PETS_YAML = `openapi: 3.0.3
info:
  title: Pet store
  version: "1.0"
servers:
  - url: https://pets.example.com
paths:
  /pets:
    get:
      summary: List pets
    post:
      summary: Add a pet
  /pets/{id}:
    get:
      summary: Show a pet
`;
