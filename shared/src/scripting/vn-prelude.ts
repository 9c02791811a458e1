// The scripting API, evaluated in every fresh sandbox context before the user's code. It is source
// text for the sandboxed engine, not code of this package: it may use only the engine's built-ins and
// the `__host` object, and it keeps its own references to the built-ins it needs so that a script
// that overwrites JSON or Promise can spoil only its own run.
export const VN_PRELUDE_FILE_NAME = "vn-prelude.js";

export const VN_PRELUDE_SOURCE = String.raw`(function () {
"use strict";
const G = globalThis;
const host = G.__host;
delete G.__host;

const parse = JSON.parse;
const stringify = JSON.stringify;
const NativePromise = Promise;
const defineProperty = Object.defineProperty;
const freeze = Object.freeze;
const reflectGet = Reflect.get;
const hasOwn = (object, key) => Object.prototype.hasOwnProperty.call(object, key);
const now = Date.now;
const random = Math.random;
const objectKeys = Object.keys;
const isArray = Array.isArray;
const isFinite = Number.isFinite;

// What the prelude hands to the page is written without JSON.stringify, which asks every object
// for a toJSON that a script can put on the shared prototypes and so replace the whole record.
// Only data the prelude made goes this way: texts, numbers, booleans, null, arrays and objects.
function dataJson(value) {
  if (value === null) return "null";
  if (typeof value === "string") return stringify(value);
  if (typeof value === "number") return isFinite(value) ? stringify(value) : "null";
  if (typeof value === "boolean") return value ? "true" : "false";
  if (typeof value !== "object") return undefined;
  let text = "";
  if (isArray(value)) {
    for (let i = 0; i < value.length; i++) {
      const item = dataJson(value[i]);
      text += (i > 0 ? "," : "") + (item === undefined ? "null" : item);
    }
    return "[" + text + "]";
  }
  const keys = objectKeys(value);
  for (let i = 0; i < keys.length; i++) {
    const item = dataJson(value[keys[i]]);
    if (item !== undefined) text += (text === "" ? "" : ",") + stringify(keys[i]) + ":" + item;
  }
  return "{" + text + "}";
}

const input = parse(host.input);
const limits = input.limits;
const isPre = input.phase === "pre";
const context = input.context;

// A member the API does not have would read as undefined: an assertion chain would let every test
// pass, and a call would fail with a bare "not a function". Reading one throws an error that names
// it. What logging, awaiting and serialising look up is left alone, and so is what a property check
// reads: "in" and hasOwnProperty answer from the object itself, and while Chai's property assertion
// runs (it reads the member it asks about) an unknown member reads as absent.
const PASSING_NAMES = ["then", "toJSON", "constructor"];
let propertyChecks = 0;
function strict(target, fullName, absentNames = []) {
  return new Proxy(target, {
    get(object, key, receiver) {
      if (typeof key === "symbol" || key in object || PASSING_NAMES.indexOf(key) >= 0 || absentNames.indexOf(key) >= 0 || propertyChecks > 0)
        return reflectGet(object, key, receiver);
      throw new Error(fullName + "." + key + " is not supported in Velorn");
    },
  });
}

function nullMap(source) {
  const map = Object.create(null);
  if (source && typeof source === "object") {
    for (const key of Object.keys(source)) map[key] = String(source[key]);
  }
  return map;
}
function append(list, value) {
  list[list.length] = value;
}

const request = parse(stringify(context.request));
const scopes = {
  environment: nullMap(context.variables && context.variables.environment),
  collection: nullMap(context.variables && context.variables.collection),
  globals: nullMap(context.variables && context.variables.globals),
  local: nullMap(context.variables && context.variables.local),
};
const mutations = { environment: [], collection: [], globals: [], local: [] };
const tests = [];
const consoleEntries = [];
let consoleFull = false;
let requestChanged = false;
let asyncError = null;
const tracked = new Set();

function describe(error) {
  if (error !== null && typeof error === "object" && "message" in error) {
    const name = error.name === undefined ? "Error" : String(error.name);
    const message = (name === "Error" ? "" : name + ": ") + String(error.message);
    return typeof error.stack === "string" && error.stack ? { message, stack: error.stack } : { message };
  }
  return { message: String(error) };
}

function track(promise) {
  tracked.add(promise);
  promise.then(
    () => tracked.delete(promise),
    (error) => {
      tracked.delete(promise);
      if (asyncError === null) asyncError = describe(error);
    },
  );
  return promise;
}

// console
function argumentText(value) {
  if (typeof value === "string") return value;
  if (value === undefined) return "undefined";
  if (typeof value === "function") return value.name ? "[Function: " + value.name + "]" : "[Function]";
  if (value instanceof Error) {
    const d = describe(value);
    return d.stack ? d.message + "\n" + d.stack : d.message;
  }
  try {
    const json = stringify(value);
    if (json !== undefined) return json;
  } catch (ignored) {}
  return String(value);
}
function logAt(level) {
  return function (...args) {
    if (consoleFull) return;
    if (consoleEntries.length >= limits.maxConsoleEntries) {
      consoleFull = true;
      append(consoleEntries, {
        level: "warn",
        args: ["Console output truncated after " + limits.maxConsoleEntries + " entries"],
        ts: now(),
      });
      return;
    }
    const texts = [];
    for (const arg of args) append(texts, argumentText(arg));
    append(consoleEntries, { level, args: texts, ts: now() });
  };
}
const consoleObject = freeze({
  log: logAt("log"),
  info: logAt("info"),
  warn: logAt("warn"),
  error: logAt("error"),
  debug: logAt("log"),
});

// timers
let nextTimerId = 1;
const liveTimers = new Map();
function setTimeoutImpl(callback, delay, ...args) {
  if (typeof callback !== "function") throw new TypeError("setTimeout expects a function");
  const ms = typeof delay === "number" && delay > 0 ? delay : 0;
  const id = nextTimerId++;
  track(
    new NativePromise((resolve) => {
      liveTimers.set(id, resolve);
      host.timer(ms).then(resolve);
    }).then(() => {
      if (liveTimers.delete(id)) callback(...args);
    }),
  );
  return id;
}
function clearTimeoutImpl(id) {
  const release = liveTimers.get(id);
  if (release === undefined) return;
  liveTimers.delete(id);
  release();
}

// base64 over characters taken as bytes
const ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
function btoaImpl(value) {
  const text = String(value);
  let out = "";
  for (let i = 0; i < text.length; i += 3) {
    const a = text.charCodeAt(i);
    const b = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
    const c = i + 2 < text.length ? text.charCodeAt(i + 2) : 0;
    if (a > 255 || b > 255 || c > 255) throw new Error("btoa: string contains characters outside of the Latin1 range");
    const n = (a << 16) | (b << 8) | c;
    out += ALPHABET[(n >> 18) & 63] + ALPHABET[(n >> 12) & 63];
    out += i + 1 < text.length ? ALPHABET[(n >> 6) & 63] : "=";
    out += i + 2 < text.length ? ALPHABET[n & 63] : "=";
  }
  return out;
}
function atobImpl(value) {
  const text = String(value).replace(/[\t\n\f\r =]/g, "");
  if (text.length % 4 === 1 || /[^A-Za-z0-9+/]/.test(text)) throw new Error("atob: invalid base64 input");
  let out = "";
  let bits = 0;
  let buffer = 0;
  for (let i = 0; i < text.length; i++) {
    buffer = (buffer << 6) | ALPHABET.indexOf(text[i]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += String.fromCharCode((buffer >> bits) & 255);
    }
  }
  return out;
}

function randomUUID() {
  const hex = "0123456789abcdef";
  let out = "";
  for (let i = 0; i < 36; i++) {
    if (i === 8 || i === 13 || i === 18 || i === 23) out += "-";
    else if (i === 14) out += "4";
    else if (i === 19) out += hex[8 + Math.floor(random() * 4)];
    else out += hex[Math.floor(random() * 16)];
  }
  return out;
}

// chai
function chai() {
  if (G.chai === undefined) {
    host.loadChai();
    G.chai.Assertion.overwriteMethod("property", (assertProperty) =>
      function () {
        propertyChecks++;
        try {
          return assertProperty.apply(this, arguments);
        } finally {
          propertyChecks--;
        }
      },
    );
  }
  return G.chai;
}
function requireImpl(name) {
  if (name === "chai") return chai();
  throw new Error('require("' + String(name) + '") is not supported in Velorn (only "chai" is available)');
}

// variables
function scopeObject(scope, fullName) {
  const map = scopes[scope];
  return strict(freeze({
    get: (key) => (hasOwn(map, String(key)) ? map[String(key)] : undefined),
    set(key, value) {
      const k = String(key);
      const v = String(value);
      map[k] = v;
      append(mutations[scope], { op: "set", key: k, value: v });
    },
    unset(key) {
      const k = String(key);
      delete map[k];
      append(mutations[scope], { op: "unset", key: k });
    },
    has: (key) => hasOwn(map, String(key)),
    toObject: () => Object.fromEntries(Object.entries(map)),
  }), fullName);
}
const LOOKUP_ORDER = ["local", "environment", "collection", "globals"];
const localScope = scopeObject("local", "vn.variables");
const variables = strict(freeze({
  get(key) {
    const k = String(key);
    for (const scope of LOOKUP_ORDER) if (hasOwn(scopes[scope], k)) return scopes[scope][k];
    return undefined;
  },
  has(key) {
    const k = String(key);
    return LOOKUP_ORDER.some((scope) => hasOwn(scopes[scope], k));
  },
  set: localScope.set,
  unset: localScope.unset,
  toObject: () =>
    Object.fromEntries(
      ["globals", "collection", "environment", "local"].flatMap((scope) => Object.entries(scopes[scope])),
    ),
  replaceIn(text) {
    const resolved = host.replaceIn(String(text), dataJson(scopes));
    // The host answers null once the run is past its deadline; the engine's interrupt, which no
    // script can catch, then ends the run at its next check.
    if (resolved === null) for (;;);
    return resolved;
  },
}), "vn.variables");

// lists of key and value entries (headers, url-encoded rows, form-data rows)
function sameKey(entry, name) {
  return String(entry.key).toLowerCase() === String(name).toLowerCase();
}
// absentNames: members a script may test for and find missing, as the changing operations of the
// request's lists after the response.
function listObject(entries, changeable, fullName, absentNames = []) {
  const find = (name) => entries.find((entry) => !entry.disabled && sameKey(entry, name));
  const list = {
    get(name) {
      const entry = find(name);
      return entry === undefined ? undefined : entry.value;
    },
    has: (name) => find(name) !== undefined,
    toObject: () =>
      Object.fromEntries(entries.filter((entry) => !entry.disabled).map((entry) => [entry.key, entry.value])),
    all: () => entries.map((entry) => Object.assign({}, entry)),
    each(callback) {
      for (const entry of list.all()) callback(entry);
    },
    count: () => entries.length,
  };
  if (changeable) {
    // An entry object, or the "Key: value" text that scripts written for other clients pass, read
    // as vn.sendRequest reads header text. Anything else would become a row named "undefined".
    const entriesOf = (item, operation) => {
      if (typeof item === "string") return normaliseRows(item);
      if (item !== null && typeof item === "object" && item.key !== undefined && item.key !== null) return normaliseRows([item]);
      throw new TypeError(fullName + "." + operation + ' expects { key, value } or "Key: value" text');
    };
    list.add = (item) => {
      const added = entriesOf(item, "add");
      changeRequest();
      for (const next of added) append(entries, next);
    };
    list.upsert = (item) => {
      const changed = entriesOf(item, "upsert");
      changeRequest();
      for (const next of changed) {
        const entry = find(next.key);
        if (entry === undefined) append(entries, next);
        else entry.value = next.value;
      }
    };
    list.remove = (name) => {
      changeRequest();
      for (let i = entries.length - 1; i >= 0; i--) if (sameKey(entries[i], name)) entries.splice(i, 1);
    };
  }
  return strict(freeze(list), fullName, absentNames);
}

// the request
function changeRequest() {
  if (!isPre) throw new Error("vn.request can only be changed in pre-request scripts");
  requestChanged = true;
}
function urlParts(text) {
  let rest = text;
  const hash = rest.indexOf("#");
  if (hash >= 0) rest = rest.slice(0, hash);
  rest = rest.replace(/^[A-Za-z][A-Za-z0-9+.-]*:\/\//, "");
  const q = rest.indexOf("?");
  const query = q >= 0 ? rest.slice(q + 1) : "";
  if (q >= 0) rest = rest.slice(0, q);
  const slash = rest.indexOf("/");
  return { host: slash >= 0 ? rest.slice(0, slash) : rest, path: slash >= 0 ? rest.slice(slash) : "/", query };
}
const CHANGING_OPERATIONS = isPre ? [] : ["add", "upsert", "remove"];
const headerList = listObject(request.headers, isPre, "vn.request.headers", CHANGING_OPERATIONS);
const urlencodedList = listObject(request.body.urlencoded, isPre, "vn.request.body.urlencoded", CHANGING_OPERATIONS);
const formdataList = listObject(request.body.formdata, false, "vn.request.body.formdata");
const requestBody = {};
// A mode the page does not know would spoil the whole record the run hands back, so it is refused here.
const BODY_MODES = ["none", "raw", "urlencoded", "formdata", "binary"];
defineProperty(requestBody, "mode", {
  enumerable: true,
  get: () => request.body.mode,
  set(value) {
    const mode = String(value);
    if (isPre && BODY_MODES.indexOf(mode) < 0)
      throw new Error("vn.request.body.mode must be one of " + BODY_MODES.map((each) => '"' + each + '"').join(", "));
    changeRequest();
    request.body.mode = mode;
  },
});
defineProperty(requestBody, "raw", {
  enumerable: true,
  get: () => request.body.raw,
  set(value) {
    changeRequest();
    request.body.raw = String(value);
  },
});
Object.assign(requestBody, {
  urlencoded: urlencodedList,
  formdata: formdataList,
  update(value) {
    changeRequest();
    request.body.mode = "raw";
    request.body.raw = typeof value === "string" ? value : String(stringify(value));
  },
  toString: () => (request.body.mode === "raw" ? request.body.raw : ""),
});
freeze(requestBody);
const strictBody = strict(requestBody, "vn.request.body");
const requestObject = {};
defineProperty(requestObject, "id", { enumerable: true, get: () => request.id });
defineProperty(requestObject, "name", { enumerable: true, get: () => request.name });
defineProperty(requestObject, "method", {
  enumerable: true,
  get: () => request.method,
  set(value) {
    changeRequest();
    request.method = String(value).toUpperCase();
  },
});
defineProperty(requestObject, "url", {
  enumerable: true,
  get: () =>
    strict(
      freeze({
        toString: () => request.url,
        getHost: () => urlParts(request.url).host,
        getPath: () => urlParts(request.url).path,
        getQueryString: () => urlParts(request.url).query,
      }),
      "vn.request.url",
    ),
  set(value) {
    changeRequest();
    request.url = String(value);
  },
});
defineProperty(requestObject, "headers", { enumerable: true, value: headerList });
defineProperty(requestObject, "body", { enumerable: true, value: strictBody });
freeze(requestObject);
const strictRequest = strict(requestObject, "vn.request");

// responses
class AssertionError extends Error {}
defineProperty(AssertionError.prototype, "name", { value: "AssertionError" });
function responseObject(record, fullName) {
  const headers = listObject(record.headers.map((h) => ({ key: h.key, value: h.value })), false, fullName + ".headers");
  const fail = (message) => {
    throw new AssertionError(message);
  };
  const have = freeze({
    status(expected) {
      if (typeof expected === "number") {
        if (record.code !== expected)
          fail("expected response to have status code " + expected + " but got " + record.code);
      } else if (record.status !== String(expected)) {
        fail('expected response to have status reason "' + String(expected) + '" but got "' + record.status + '"');
      }
    },
    header(name, value) {
      if (!headers.has(name)) fail('expected response to have header "' + String(name) + '"');
      if (arguments.length > 1 && headers.get(name) !== String(value))
        fail('expected response header "' + String(name) + '" to be "' + String(value) + '" but got "' + headers.get(name) + '"');
    },
    jsonBody() {
      // A path or a value would be ignored, and the test would pass on any JSON at all.
      if (arguments.length > 0) throw new Error(fullName + ".to.have.jsonBody(path) is not supported in Velorn");
      try {
        parse(record.body);
      } catch (ignored) {
        fail("expected response body to be valid JSON");
      }
    },
  });
  const be = {};
  defineProperty(be, "ok", {
    enumerable: true,
    get() {
      if (record.code < 200 || record.code > 299) fail("expected response code to be 2XX but got " + record.code);
      return true;
    },
  });
  return strict(freeze({
    code: record.code,
    status: record.status,
    responseTime: record.responseTime,
    responseSize: record.responseSize,
    headers,
    text: () => record.body,
    json: () => parse(record.body),
    to: strict(
      freeze({ have: strict(have, fullName + ".to.have"), be: strict(freeze(be), fullName + ".to.be") }),
      fullName + ".to",
    ),
  }), fullName);
}
const scriptResponse = context.response ? responseObject(context.response, "vn.response") : null;

// tests
function test(name, fn) {
  const result = { name: String(name), passed: true };
  append(tests, result);
  if (typeof fn !== "function") return;
  const failWith = (error) => {
    result.passed = false;
    result.error = describe(error).message;
  };
  // A test that waits for its done callback would be recorded before its assertions run.
  if (fn.length > 0) return failWith(new Error("vn.test callbacks (done) are not supported in Velorn"));
  try {
    const returned = fn();
    if (returned !== null && typeof returned === "object" && typeof returned.then === "function") {
      track(NativePromise.resolve(returned).then(undefined, failWith));
    }
  } catch (error) {
    failWith(error);
  }
}

// sub-requests
let sendCount = 0;
function normaliseRows(value) {
  if (Array.isArray(value))
    return value
      .filter((row) => row !== null && typeof row === "object")
      .map((row) => {
        const entry = { key: String(row.key), value: row.value === undefined || row.value === null ? "" : String(row.value) };
        // The page leaves disabled rows out, as it does for the request's own rows.
        if (row.disabled === true) entry.disabled = true;
        return entry;
      });
  if (typeof value === "string") {
    const rows = [];
    for (const line of value.split(/\r?\n/)) {
      if (line.trim() === "") continue;
      const colon = line.indexOf(":");
      // A line without a colon is a header name without a value.
      if (colon < 0) append(rows, { key: line.trim(), value: "" });
      else append(rows, { key: line.slice(0, colon).trim(), value: line.slice(colon + 1).trim() });
    }
    return rows;
  }
  if (value !== null && typeof value === "object")
    return Object.keys(value).map((key) => ({ key, value: String(value[key]) }));
  return [];
}
function normaliseRequest(value) {
  if (typeof value === "string") return { url: value, method: "GET", headers: [] };
  if (value === null || typeof value !== "object") throw new TypeError("vn.sendRequest expects a URL or a request object");
  const url = value.url;
  const out = {
    url: url !== null && typeof url === "object" ? String(url.raw !== undefined ? url.raw : url) : String(url),
    method: value.method === undefined || value.method === null ? "GET" : String(value.method).toUpperCase(),
    headers: normaliseRows(value.header !== undefined ? value.header : value.headers),
  };
  const body = value.body;
  if (body && body.mode === "raw") out.body = { mode: "raw", raw: body.raw === undefined ? "" : String(body.raw) };
  else if (body && body.mode === "urlencoded") out.body = { mode: "urlencoded", urlencoded: normaliseRows(body.urlencoded) };
  return out;
}
function sendRequest(value, callback) {
  sendCount++;
  const sent = new NativePromise((resolve) => {
    if (sendCount > limits.maxSendRequests)
      throw new Error("vn.sendRequest can be called at most " + limits.maxSendRequests + " times per script");
    resolve(host.send(dataJson(normaliseRequest(value))));
  }).then((answerText) => {
    const answer = parse(answerText);
    if (!answer.ok) throw new Error(String(answer.error));
    return responseObject(answer.response, "response");
  });
  if (typeof callback === "function") {
    track(sent.then((response) => callback(null, response), (error) => callback(error)));
    return undefined;
  }
  track(sent.then(undefined, () => undefined));
  return sent;
}

// the scripting object
function unsupported(target, name, fullName) {
  defineProperty(target, name, {
    enumerable: false,
    get() {
      throw new Error(fullName + " is not supported in Velorn");
    },
  });
}
const execution = {};
unsupported(execution, "setNextRequest", "vn.execution.setNextRequest");
const vn = {
  environment: scopeObject("environment", "vn.environment"),
  collectionVariables: scopeObject("collection", "vn.collectionVariables"),
  globals: scopeObject("globals", "vn.globals"),
  variables,
  request: strictRequest,
  test: strict(test, "vn.test"),
  sendRequest,
  info: strict(freeze({
    eventName: isPre ? "prerequest" : "test",
    requestName: request.name,
    requestId: request.id,
  }), "vn.info"),
  execution: strict(freeze(execution), "vn.execution"),
};
defineProperty(vn, "response", {
  enumerable: true,
  get() {
    if (scriptResponse === null) throw new Error("vn.response is only available in post-response scripts");
    return scriptResponse;
  },
});
defineProperty(vn, "expect", { enumerable: true, get: () => chai().expect });
unsupported(vn, "visualizer", "vn.visualizer");
unsupported(vn, "iterationData", "vn.iterationData");
unsupported(vn, "cookies", "vn.cookies");
freeze(vn);
const strictVn = strict(vn, "vn");

function defineGlobal(name, value, enumerable) {
  defineProperty(G, name, { value, enumerable, writable: false, configurable: false });
}
defineGlobal("vn", strictVn, true);
defineGlobal("pm", strictVn, false);
defineProperty(G, "postman", {
  enumerable: false,
  configurable: false,
  get() {
    throw new Error("postman.* (legacy) is not supported in Velorn; use vn.*");
  },
});
defineGlobal("console", consoleObject, false);
defineGlobal("setTimeout", setTimeoutImpl, false);
defineGlobal("clearTimeout", clearTimeoutImpl, false);
defineGlobal("btoa", btoaImpl, false);
defineGlobal("atob", atobImpl, false);
defineGlobal("crypto", freeze({ randomUUID }), false);
defineGlobal("require", requireImpl, false);

defineGlobal(
  "__vn_settle",
  async function settle() {
    while (tracked.size > 0) await NativePromise.allSettled(Array.from(tracked));
  },
  false,
);
defineGlobal(
  "__vn_done",
  function done() {
    const out = {
      mutations: {
        environment: mutations.environment,
        collection: mutations.collection,
        globals: mutations.globals,
        local: mutations.local,
      },
      tests,
      console: consoleEntries,
    };
    if (requestChanged) out.mutations.request = request;
    if (asyncError !== null) out.asyncError = asyncError;
    return dataJson(out);
  },
  false,
);
})();
`;
