/** The local time of day on the 24-hour clock, then "." and the milliseconds as three digits. */
export function formatConsoleTime(ts: number): string {
  const date = new Date(ts);
  // `hourCycle` rather than `hour12: false`: the latter writes midnight as "24" in some locales' data.
  const time = date.toLocaleTimeString(undefined, { hourCycle: "h23" });
  return `${time}.${String(date.getMilliseconds()).padStart(3, "0")}`;
}
