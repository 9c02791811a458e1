const variableMembers = {
  get: "get(key)",
  set: "set(key, value)",
  unset: "unset(key)",
  has: "has(key)",
  toObject: "toObject()",
};

/** The members of each object of the script API, with the detail shown beside a completion. */
export const scriptApiReference: Readonly<Record<string, Readonly<Record<string, string>>>> = {
  vn: {
    environment: "Active environment variables",
    collectionVariables: "Collection variables",
    globals: "Global variables (this device)",
    variables: "Resolved variables (local > environment > collection > global)",
    request: "The request",
    response: "The response (post-response only)",
    test: "vn.test(name, fn)",
    expect: "chai expect",
    sendRequest: "vn.sendRequest(urlOrRequest, callback?)",
    info: "eventName, requestName, requestId",
  },
  "vn.environment": variableMembers,
  "vn.collectionVariables": variableMembers,
  "vn.globals": variableMembers,
  "vn.variables": { ...variableMembers, replaceIn: "replaceIn(text) → string" },
  "vn.request": {
    url: "toString(), getHost(), getPath(), getQueryString()",
    method: "HTTP method",
    headers: "get, add, upsert, remove, toObject",
    body: "mode, raw, urlencoded, formdata, update(raw)",
  },
  "vn.request.headers": {
    get: "get(name)",
    has: "has(name)",
    toObject: "toObject()",
    add: "add({ key, value })",
    upsert: "upsert({ key, value })",
    remove: "remove(name)",
  },
  "vn.request.body": {
    mode: "'none' | 'raw' | 'urlencoded' | 'formdata' | 'binary'",
    raw: "Raw body text",
    update: "update(raw) (pre-request only)",
  },
  "vn.response": {
    code: "Status code",
    status: "Status text",
    responseTime: "Milliseconds",
    responseSize: "Body bytes",
    headers: "get, has, toObject",
    text: "text() → string",
    json: "json() → parsed body",
    to: "to.have.status(), to.have.header(), to.be.ok, to.have.jsonBody()",
  },
  "vn.response.headers": { get: "get(name)", has: "has(name)", toObject: "toObject()" },
  "vn.info": { eventName: "'prerequest' | 'test'", requestName: "Request name", requestId: "Request id" },
};
