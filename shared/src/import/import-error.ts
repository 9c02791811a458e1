/** The one failure of every importer; its message is a whole sentence shown to the user as it stands. */
export class ImportError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "ImportError";
  }
}
