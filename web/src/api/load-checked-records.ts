export type CheckedRecords = typeof import("./checked-records");

let loading: Promise<CheckedRecords> | undefined;

/** The records replies and cached copies are checked against, loaded once; a failed load is tried again by the next call. */
export function loadCheckedRecords(): Promise<CheckedRecords> {
  loading ??= import("./checked-records").catch((cause: unknown) => {
    loading = undefined;
    throw cause;
  });
  return loading;
}
