/** How soon after Send a pointer click on Cancel, which takes Send's place, is the rest of a double click. */
export const CANCEL_GRACE_MS = 500;
