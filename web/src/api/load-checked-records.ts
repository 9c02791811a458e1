import { loadOnce } from "../platform/load-once";

export type CheckedRecords = typeof import("./checked-records");

/** The records replies and cached copies are checked against, loaded once; a failed load is tried again by the next call. */
export const loadCheckedRecords: () => Promise<CheckedRecords> = loadOnce(() => import("./checked-records"));
