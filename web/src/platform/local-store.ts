// The user's encrypted offline store arrives with the local database layer; until then opening it
// fails plainly instead of handing out an object that cannot keep anything.

export type LocalStore = Record<string, never>;

export async function openLocalStore(_userId: string): Promise<LocalStore> {
  throw new Error("The local store is not available in this build");
}
