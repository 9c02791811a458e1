// A Postman collection of the given size, shaped like a real one: folders of requests with headers,
// query parameters, JSON bodies, auth, scripts and the odd saved response.

export function generateCollection(requests: number, folders: number): string {
  const perFolder = Math.ceil(requests / folders);
  const folderItems = Array.from({ length: folders }, (_, folder) => ({
    name: `Resource ${folder}`,
    description: `Endpoints of resource ${folder}.`,
    auth: { type: "inherit" },
    item: Array.from({ length: Math.min(perFolder, requests - folder * perFolder) }, (_, index) => {
      const n = folder * perFolder + index;
      return {
        name: `Update item ${n}`,
        event: [{ listen: "test", script: { type: "text/javascript", exec: ["pm.test('status', () => pm.response.to.have.status(200));", "pm.environment.set('last', pm.response.json().id);"] } }],
        request: {
          method: index % 3 ? "POST" : "GET",
          header: [
            { key: "Accept", value: "application/json" },
            { key: "Content-Type", value: "application/json" },
            { key: "X-Request-Id", value: `{{$guid}}-${n}` },
            { key: "X-Tenant", value: "{{tenant}}", disabled: index % 2 === 0 },
          ],
          auth: { type: "bearer", bearer: [{ key: "token", value: "{{token}}", type: "string" }] },
          body: {
            mode: "raw",
            raw: JSON.stringify({ id: n, name: `Item ${n}`, tags: ["a", "b", "c"], lines: Array.from({ length: 8 }, (_, line) => ({ sku: `SKU-${n}-${line}`, quantity: line + 1, note: "handle with care" })) }, null, 2),
            options: { raw: { language: "json" } },
          },
          url: {
            raw: `{{baseUrl}}/v1/resources/${folder}/items/:itemId?expand=lines&page=${index}`,
            host: ["{{baseUrl}}"],
            path: ["v1", "resources", String(folder), "items", ":itemId"],
            query: [{ key: "expand", value: "lines" }, { key: "page", value: String(index) }],
            variable: [{ key: "itemId", value: String(n) }],
          },
        },
        response: index % 10 === 0 ? [{ name: "Ok", status: "OK", code: 200, header: [{ key: "Content-Type", value: "application/json" }], body: `{"id":${n}}`, responseTime: 42 }] : [],
      };
    }),
  }));
  return JSON.stringify({
    info: { _postman_id: "bench", name: "Benchmark", schema: "https://schema.getpostman.com/json/collection/v2.1.0/collection.json" },
    variable: [{ key: "baseUrl", value: "https://api.example.com" }],
    item: folderItems,
  });
}
