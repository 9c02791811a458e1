// A small W3C WebDriver client: just the endpoints the end-to-end tests use.

const ELEMENT_KEY = "element-6066-11e4-a52e-4f735466cecf";

/** WebDriver's codes of the keys that are not characters. */
export const KEYS = { tab: "\uE004", control: "\uE009", enter: "\uE007", escape: "\uE00C", arrowUp: "\uE013", arrowDown: "\uE015" } as const;

export class WebDriverError extends Error {
  constructor(
    readonly error: string,
    message: string,
  ) {
    super(`${error}: ${message}`);
  }
}

export interface ElementRef {
  [ELEMENT_KEY]: string;
}

export class WebDriverSession {
  constructor(
    private readonly baseUrl: string,
    readonly sessionId: string,
  ) {}

  static async create(baseUrl: string, capabilities: Record<string, unknown>): Promise<WebDriverSession> {
    const value = (await request(baseUrl, "POST", "/session", { capabilities })) as { sessionId: string };
    return new WebDriverSession(baseUrl, value.sessionId);
  }

  private command(method: string, path: string, body?: unknown): Promise<unknown> {
    return request(this.baseUrl, method, `/session/${this.sessionId}${path}`, body);
  }

  /** Runs `script` in the page; `arguments` are passed as given. */
  execute<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.command("POST", "/execute/sync", { script, args }) as Promise<T>;
  }

  /** Runs `script` in the page; it finishes by calling its last argument with the result. */
  executeAsync<T>(script: string, args: unknown[] = []): Promise<T> {
    return this.command("POST", "/execute/async", { script, args }) as Promise<T>;
  }

  async findElement(css: string): Promise<ElementRef> {
    return (await this.command("POST", "/element", { using: "css selector", value: css })) as ElementRef;
  }

  async click(element: ElementRef): Promise<void> {
    await this.command("POST", `/element/${element[ELEMENT_KEY]}/click`, {});
  }

  /** Moves the mouse through `points` (viewport pixels) with its button held from the first to the last. */
  async dragThrough(points: readonly { x: number; y: number }[], stepMs = 60): Promise<void> {
    const moves = points.map(({ x, y }) => ({ type: "pointerMove", duration: stepMs, origin: "viewport", x: Math.round(x), y: Math.round(y) }));
    const [first, ...rest] = moves;
    const actions = [first, { type: "pointerDown", button: 0 }, ...rest, { type: "pause", duration: 100 }, { type: "pointerUp", button: 0 }];
    await this.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
    await this.command("DELETE", "/actions");
  }

  /** Moves the mouse through `points` (viewport pixels), no button held, then rests there for `restMs`. */
  async moveThrough(points: readonly { x: number; y: number }[], stepMs = 60, restMs = 0): Promise<void> {
    const moves = points.map(({ x, y }) => ({ type: "pointerMove", duration: stepMs, origin: "viewport", x: Math.round(x), y: Math.round(y) }));
    const actions = restMs > 0 ? [...moves, { type: "pause", duration: restMs }] : moves;
    await this.command("POST", "/actions", { actions: [{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions }] });
    await this.command("DELETE", "/actions");
  }

  /** Types into the element; for a file input, the text is the files' paths, one a line. */
  async sendKeys(element: ElementRef, text: string): Promise<void> {
    await this.command("POST", `/element/${element[ELEMENT_KEY]}/value`, { text });
  }

  /** Presses each key in turn, as real key events, with the `held` keys down throughout. */
  async pressKeys(keys: readonly string[], held: readonly string[] = []): Promise<void> {
    const actions = [
      ...held.map((value) => ({ type: "keyDown", value })),
      ...keys.flatMap((value) => [{ type: "keyDown", value }, { type: "keyUp", value }]),
      ...[...held].reverse().map((value) => ({ type: "keyUp", value })),
    ];
    await this.command("POST", "/actions", { actions: [{ type: "key", id: "keyboard", actions }] });
    await this.command("DELETE", "/actions");
  }

  /** Sends the commands that follow into the frame `element` shows, or back to the window's document with null. */
  async switchToFrame(element: ElementRef | null): Promise<void> {
    await this.command("POST", "/frame", { id: element });
  }

  async findElements(css: string): Promise<ElementRef[]> {
    return (await this.command("POST", "/elements", { using: "css selector", value: css })) as ElementRef[];
  }

  async text(element: ElementRef): Promise<string> {
    return (await this.command("GET", `/element/${element[ELEMENT_KEY]}/text`)) as string;
  }

  async title(): Promise<string> {
    return (await this.command("GET", "/title")) as string;
  }

  async url(): Promise<string> {
    return (await this.command("GET", "/url")) as string;
  }

  async delete(): Promise<void> {
    await this.command("DELETE", "");
  }
}

async function request(baseUrl: string, method: string, path: string, body?: unknown): Promise<unknown> {
  const response = await fetch(baseUrl + path, {
    method,
    headers: body === undefined ? {} : { "Content-Type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const parsed = (await response.json()) as { value: unknown };
  // Failures are the non-2xx answers; a successful value may hold any keys.
  if (!response.ok) {
    const value = parsed.value as { error?: string; message?: string } | null;
    throw new WebDriverError(value?.error ?? String(response.status), value?.message ?? "");
  }
  return parsed.value;
}
