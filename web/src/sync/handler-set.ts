/** Handlers of one kind of event; each is called with it, in the order added. */
export class HandlerSet<Event> {
  private readonly handlers = new Set<(event: Event) => void>();

  /** Returns the function that removes the handler again. */
  add(handler: (event: Event) => void): () => void {
    this.handlers.add(handler);
    return () => this.handlers.delete(handler);
  }

  call(event: Event): void {
    for (const handler of [...this.handlers]) handler(event);
  }

  clear(): void {
    this.handlers.clear();
  }
}
