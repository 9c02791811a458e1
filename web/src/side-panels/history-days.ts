// History is grouped by the calendar day on this device's clock. Days are counted on the calendar,
// never as 24-hour steps: around a daylight-saving change a day lasts 23 or 25 hours.

const twoDigits = (value: number) => String(value).padStart(2, "0");

/** "YYYY-MM-DD" of the local calendar date of a moment. */
export function localDayKey(moment: Date | number): string {
  const date = new Date(moment);
  return `${date.getFullYear()}-${twoDigits(date.getMonth() + 1)}-${twoDigits(date.getDate())}`;
}

/** The day key of a history entry's `createdAt`. */
export function historyDayKey(createdAt: string): string {
  return localDayKey(Date.parse(createdAt));
}

/** Local midnight of a day key; invalid keys give an invalid date. */
function dayKeyDate(dayKey: string): Date {
  const [year, month, day] = dayKey.split("-").map(Number);
  return new Date(year!, month! - 1, day!);
}

/** "Today", "Yesterday", else the date with its short weekday, and the year when it is not this one. */
export function historyDayLabel(dayKey: string, now: Date | number): string {
  const today = new Date(now);
  if (dayKey === localDayKey(today)) return "Today";
  // The local calendar day before today: the Date constructor rolls day 0 back into the previous month.
  const yesterday = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 1);
  if (dayKey === localDayKey(yesterday)) return "Yesterday";
  const date = dayKeyDate(dayKey);
  if (Number.isNaN(date.getTime())) return dayKey;
  return date.toLocaleDateString(undefined, {
    weekday: "short",
    day: "numeric",
    month: "short",
    ...(date.getFullYear() === today.getFullYear() ? {} : { year: "numeric" }),
  });
}

export interface DayGroup<T> {
  dayKey: string;
  entries: T[];
}

/** Groups in order of first appearance, so newest-first entries give newest-first days. */
export function groupByDay<T extends { createdAt: string }>(entries: readonly T[]): DayGroup<T>[] {
  const groups = new Map<string, T[]>();
  for (const entry of entries) {
    const key = historyDayKey(entry.createdAt);
    const group = groups.get(key);
    if (group) group.push(entry);
    else groups.set(key, [entry]);
  }
  return [...groups].map(([dayKey, grouped]) => ({ dayKey, entries: grouped }));
}

/** The local time of day as two-digit hour and minute. */
export function historyTime(createdAt: string): string {
  return new Date(createdAt).toLocaleTimeString(undefined, { hour: "2-digit", minute: "2-digit" });
}
