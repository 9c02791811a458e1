/**
 * A controllable stand-in for the system colour-scheme query (jsdom has no media queries):
 * `setLight` plays the system switching its scheme.
 */
export function installSystemColourScheme(light: boolean): { setLight(next: boolean): void } {
  const listeners = new Set<(event: MediaQueryListEvent) => void>();
  let matches = light;
  window.matchMedia = (query: string) =>
    ({
      media: query,
      get matches() {
        return matches;
      },
      addEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.add(listener),
      removeEventListener: (_type: string, listener: (event: MediaQueryListEvent) => void) => listeners.delete(listener),
    }) as unknown as MediaQueryList;
  return {
    setLight(next) {
      matches = next;
      for (const listener of [...listeners]) listener({ matches: next } as MediaQueryListEvent);
    },
  };
}
