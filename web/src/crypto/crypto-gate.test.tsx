import { beforeEach, describe, expect, it, vi } from "vitest";
import { sampleUser } from "../test/sample-user";
import { jsonReply, tokenPair } from "../test/scripted-http";
import { eventually } from "../test/wait-bound";

// The library as the page loads it, except that the test says when it is ready, or that it fails.
const gate = vi.hoisted(() => {
  const next = () => {
    let open!: () => void;
    let fail!: (error: Error) => void;
    const ready = new Promise<void>((resolve, reject) => ((open = resolve), (fail = reject)));
    return { ready, open, fail };
  };
  // How many times the page asked for the library's module.
  return { current: next(), next, imports: 0 };
});
vi.mock("libsodium-wrappers", async (importOriginal) => {
  gate.imports += 1;
  const real = ((await importOriginal()) as { default: { ready: Promise<void> } }).default;
  return {
    default: new Proxy(real, {
      get: (target, key) => (key === "ready" ? real.ready.then(() => gate.current.ready) : Reflect.get(target, key)),
    }),
  };
});
// The crypto layer keeps the library it was given for the life of the page, so each test takes a
// page of its own: every module afresh, nothing loaded.
async function freshPage() {
  vi.resetModules();
  return {
    ...(await import("@velorn/shared")),
    ...(await import("@testing-library/react")),
    ...(await import("react-router-dom")),
    ...(await import("../account/auth-store")),
    ...(await import("../bootstrap/bootstrap")),
    ...(await import("../test/fake-host")),
    ...(await import("../account/BootScreen")),
    ...(await import("../account/boot-session")),
    ...(await import("../account/session-operations")),
    ...(await import("../account/desktop-token-store")),
    ...(await import("../design/RegionBoundary")),
    ...(await import("../test/scripted-page")),
    ...(await import("./start-crypto")),
  };
}
let app: Awaited<ReturnType<typeof freshPage>>;

const user = sampleUser({ encryptionSetUp: true });
const REFRESH = "POST /v1/auth/refresh";
const ME = "GET /v1/me";
const KEYS = "GET /v1/keys/me";
const LOGIN = "POST /v1/auth/login";

/**
 * Lets every answer already due arrive. The scripted services answer through promises alone, so a few
 * turns of the event loop run all that can run, however busy the machine: what is still pending after
 * them waits for something else.
 */
const settle = async () => {
  for (let turn = 0; turn < 10; turn++) await new Promise((resolve) => setTimeout(resolve, 0));
};

beforeEach(async () => {
  gate.current = gate.next();
  gate.imports = 0;
  app = await freshPage();
});

describe("work that needs keys waits for the encryption library", () => {
  it("renders the first screen and shows the window without loading the library", async () => {
    let shown!: () => void;
    const windowShown = new Promise<void>((resolve) => (shown = resolve));
    app
      .installFakeHost()
      .answer("plugin:deep-link|get_current", () => null)
      .answer("plugin:window|show", () => null)
      .answer("plugin:window|set_focus", () => (shown(), null));
    const root = document.createElement("div");
    root.id = "root";
    document.body.append(root);
    const starting = app.bootstrap();
    // With the library still loading, the window is shown all the same: nothing else opens the gate.
    await windowShown;
    expect(root.querySelector("[data-testid=boot-screen]")).not.toBeNull();
    expect(app.cryptoInstalled()).toBe(false);

    // Nor does the start load it: a page waiting on its first screen does not hold it.
    gate.current.open();
    const reactRoot = await starting;
    await settle();
    expect(gate.imports).toBe(0);
    expect(app.cryptoInstalled()).toBe(false);
    app.act(() => reactRoot.unmount());
    root.remove();
  });

  it("lets a start without a session reach sign-in before the library is ready", async () => {
    app.startScriptedPage({ refresh: false });
    await app.bootSession();
    expect(app.authStore.getState().status).toBe("signedOut");
    expect(app.cryptoInstalled()).toBe(false);
  });

  it("keeps a stored session on the boot screen until the library is ready, then decides encryption", async () => {
    const page = app.startScriptedPage();
    page.http.on(REFRESH, jsonReply(200, { tokens: tokenPair("new", Date.now()) })).on(ME, jsonReply(200, user));
    page.http.on(KEYS, jsonReply(404, { error: { code: "NOT_FOUND", message: "none" } }));
    const booting = app.bootSession();
    await settle();
    expect(app.authStore.getState().status).toBe("booting");
    expect(page.http.calls).toEqual([]);

    gate.current.open();
    await booting;
    // No key on this device: the account goes to unlock.
    expect(app.authStore.getState()).toMatchObject({ status: "signedIn", encryption: "locked" });
    expect(app.cryptoLib().crypto_box_PUBLICKEYBYTES).toBe(32);
  });

  it("finishes a sign-in only once the library is ready, storing nothing before", async () => {
    const page = app.startScriptedPage({ refresh: false });
    page.http.on(LOGIN, jsonReply(200, { user, tokens: tokenPair("t", Date.now()) }));
    const signingIn = app.signInWithPassword("ada@example.com", "Password123");
    await settle();
    expect(page.http.callsTo(LOGIN)).toHaveLength(1);
    expect(page.secureStore.values.has(app.REFRESH_TOKEN_KEY)).toBe(false);
    expect(app.authStore.getState().status).not.toBe("signedIn");

    gate.current.open();
    expect(await signingIn).toBeNull();
    expect(app.authStore.getState()).toMatchObject({ status: "signedIn", encryption: "locked" });
    expect(page.secureStore.values.has(app.REFRESH_TOKEN_KEY)).toBe(true);
  });

  it("starts loading the library with a sign-in's request, whatever its answer", async () => {
    const page = app.startScriptedPage({ refresh: false });
    page.http.on(LOGIN, jsonReply(401, { error: { code: "INVALID_CREDENTIALS", message: "no" } }));
    gate.current.open();
    await expect(app.signInWithPassword("ada@example.com", "wrong")).rejects.toThrow();
    await eventually(() => expect(app.cryptoInstalled()).toBe(true));
  });

  it("keeps the stored session when the library fails to load, says why, and loads again on the next wait", async () => {
    const page = app.startScriptedPage();
    gate.current.fail(new Error("out of memory"));
    await expect(app.bootSession()).rejects.toThrow("The encryption library couldn't be loaded: out of memory");
    expect(page.secureStore.values.get(app.REFRESH_TOKEN_KEY)).toBe("refresh-stored");
    expect(app.authStore.getState().status).toBe("booting");

    gate.current = gate.next();
    gate.current.open();
    await app.cryptoReady();
    expect(app.cryptoInstalled()).toBe(true);
  });

  it("shows the failure on the boot screen instead of waiting on it for ever", async () => {
    app.startScriptedPage();
    gate.current.fail(new Error("out of memory"));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { MemoryRouter, RegionBoundary, BootScreen } = app;
    app.render(
      <MemoryRouter>
        <RegionBoundary region="This screen">
          <BootScreen />
        </RegionBoundary>
      </MemoryRouter>,
    );
    await eventually(() => expect(app.screen.getByRole("alert").textContent).toContain("The encryption library couldn't be loaded: out of memory"));
  });
});
