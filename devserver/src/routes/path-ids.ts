import { EntityId } from "@velorn/shared";
import { notFound } from "../http/api-error";

/** An id taken from the path; one that cannot name anything is simply not found. */
export function entityIdParam(value: string | undefined, notFoundMessage = "Not found.", code = "NOT_FOUND"): string {
  const parsed = EntityId.safeParse(value);
  if (!parsed.success) throw notFound(notFoundMessage, code);
  return parsed.data;
}
