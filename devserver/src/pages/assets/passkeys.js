// Passkey ceremonies of the server's own pages: adding a passkey after a hand-off from the app, and
// signing in with one during a browser sign-in. Loaded by /auth/passkeys/new and /auth/login.
"use strict";

function bytesFromBase64Url(text) {
  const base64 = text.replace(/-/g, "+").replace(/_/g, "/");
  const binary = atob(base64 + "===".slice((base64.length + 3) % 4));
  return Uint8Array.from(binary, (char) => char.charCodeAt(0));
}

function base64UrlFromBytes(buffer) {
  let binary = "";
  for (const byte of new Uint8Array(buffer)) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

async function postJson(path, body, accessToken) {
  const headers = { "content-type": "application/json" };
  if (accessToken) headers.authorization = `Bearer ${accessToken}`;
  const reply = await fetch(path, { method: "POST", headers, body: JSON.stringify(body ?? {}) });
  const json = reply.status === 204 ? null : await reply.json().catch(() => null);
  if (!reply.ok) throw new Error(json?.error?.message ?? `Request failed with status ${reply.status}`);
  return json;
}

function showStatus(text, isError) {
  const status = document.getElementById("status");
  status.textContent = text;
  status.className = isError ? "error" : "note";
}

function withCredentialIds(list) {
  return (list ?? []).map((credential) => ({ ...credential, id: bytesFromBase64Url(credential.id) }));
}

let handoffToken = null;

async function addPasskey(event) {
  event.preventDefault();
  const button = event.submitter;
  button.disabled = true;
  try {
    if (!handoffToken) {
      const code = new URLSearchParams(location.search).get("handoff") ?? "";
      handoffToken = (await postJson("/v1/auth/web-handoff/exchange", { code })).accessToken;
    }
    const { challengeId, options } = await postJson("/v1/me/passkeys/register/options", {}, handoffToken);
    const credential = await navigator.credentials.create({
      publicKey: {
        ...options,
        challenge: bytesFromBase64Url(options.challenge),
        user: { ...options.user, id: bytesFromBase64Url(options.user.id) },
        excludeCredentials: withCredentialIds(options.excludeCredentials),
      },
    });
    const response = credential.response;
    await postJson(
      "/v1/me/passkeys/register/verify",
      {
        challengeId,
        name: document.getElementById("name").value,
        response: {
          id: credential.id,
          rawId: base64UrlFromBytes(credential.rawId),
          type: credential.type,
          response: {
            clientDataJSON: base64UrlFromBytes(response.clientDataJSON),
            attestationObject: base64UrlFromBytes(response.attestationObject),
            authenticatorData: base64UrlFromBytes(response.getAuthenticatorData()),
            publicKey: base64UrlFromBytes(response.getPublicKey()),
            publicKeyAlgorithm: response.getPublicKeyAlgorithm(),
            transports: response.getTransports ? response.getTransports() : [],
          },
        },
      },
      handoffToken,
    );
    showStatus("Passkey added. You can close this tab and go back to Velorn.", false);
  } catch (error) {
    showStatus(error instanceof Error ? error.message : String(error), true);
    button.disabled = false;
  }
}

async function signInWithPasskey(event) {
  const button = event.currentTarget;
  button.disabled = true;
  try {
    const { challengeId, options } = await postJson("/v1/auth/passkeys/login/options", {});
    const credential = await navigator.credentials.get({
      publicKey: { ...options, challenge: bytesFromBase64Url(options.challenge), allowCredentials: withCredentialIds(options.allowCredentials) },
    });
    const response = credential.response;
    const fields = Object.fromEntries(new FormData(document.getElementById("sign-in")));
    const { redirectTo } = await postJson("/auth/login/passkey", {
      challengeId,
      client: fields.client,
      code_challenge: fields.code_challenge,
      state: fields.state,
      redirect_uri: fields.redirect_uri,
      response: {
        id: credential.id,
        rawId: base64UrlFromBytes(credential.rawId),
        type: credential.type,
        response: {
          clientDataJSON: base64UrlFromBytes(response.clientDataJSON),
          authenticatorData: base64UrlFromBytes(response.authenticatorData),
          signature: base64UrlFromBytes(response.signature),
          userHandle: response.userHandle ? base64UrlFromBytes(response.userHandle) : null,
        },
      },
    });
    location.href = redirectTo;
  } catch (error) {
    showStatus(error instanceof Error ? error.message : String(error), true);
    button.disabled = false;
  }
}

document.getElementById("add-passkey")?.addEventListener("submit", addPasskey);
document.getElementById("passkey-sign-in")?.addEventListener("click", signInWithPasskey);
