// Day grouping follows the calendar of the device's time zone. Berlin changes its clocks on the last
// Sundays of March (a 23-hour day) and October (a 25-hour day), where "24 hours ago" lands on the
// wrong calendar day.
import { describe, expect, it } from "vitest";
import { inTimeZone } from "../test/time-zone";
import { groupByDay, historyDayKey, historyDayLabel, localDayKey } from "./history-days";

inTimeZone("Europe/Berlin");

describe("history day keys", () => {
  it("run in Berlin time for these tests", () => {
    // 23:30 UTC on 28 March 2026 is already 00:30 on the 29th in Berlin (winter time, UTC+1).
    expect(historyDayKey("2026-03-28T23:30:00.000Z")).toBe("2026-03-29");
    // Two hours later in summer: 22:30 UTC on 29 March is 00:30 on the 30th (UTC+2).
    expect(historyDayKey("2026-03-29T22:30:00.000Z")).toBe("2026-03-30");
    expect(localDayKey(new Date(2026, 0, 5, 9))).toBe("2026-01-05");
  });
});

describe("historyDayLabel", () => {
  const cases: Array<{ what: string; now: string; entry: string; label: string | RegExp }> = [
    { what: "just after local midnight is today", now: "2026-06-10T08:00:00+02:00", entry: "2026-06-10T00:00:30+02:00", label: "Today" },
    { what: "just before local midnight is yesterday", now: "2026-06-10T00:05:00+02:00", entry: "2026-06-09T23:59:50+02:00", label: "Yesterday" },
    // Monday 00:30 after the 23-hour Sunday: 24 hours back is Saturday 23:30.
    { what: "the short day of March is yesterday on the Monday after", now: "2026-03-30T00:30:00+02:00", entry: "2026-03-29T12:00:00+02:00", label: "Yesterday" },
    { what: "the Saturday before the short day is no longer yesterday", now: "2026-03-30T00:30:00+02:00", entry: "2026-03-28T12:00:00+01:00", label: /Sat.*28|28.*Sat/ },
    // Sunday 23:30 at the end of the 25-hour day: 24 hours back is still Sunday.
    { what: "the Saturday before the long day of October is yesterday late that Sunday", now: "2026-10-25T23:30:00+01:00", entry: "2026-10-24T12:00:00+02:00", label: "Yesterday" },
    { what: "the long day itself is today until its end", now: "2026-10-25T23:30:00+01:00", entry: "2026-10-25T00:10:00+02:00", label: "Today" },
    { what: "the last day of February is yesterday on the first of March", now: "2026-03-01T00:10:00+01:00", entry: "2026-02-28T18:00:00+01:00", label: "Yesterday" },
    { what: "new year's eve is yesterday on the first of January", now: "2027-01-01T09:00:00+01:00", entry: "2026-12-31T22:00:00+01:00", label: "Yesterday" },
  ];

  it.each(cases)("$what", ({ now, entry, label }) => {
    const text = historyDayLabel(historyDayKey(entry), Date.parse(now));
    if (typeof label === "string") expect(text).toBe(label);
    else expect(text).toMatch(label);
  });

  it("names an older day by weekday, day and month, adding the year only for another year", () => {
    const now = Date.parse("2026-06-10T12:00:00+02:00");
    const thisYear = historyDayLabel("2026-06-01", now);
    expect(thisYear).toMatch(/Mon/);
    expect(thisYear).toMatch(/\b1\b/);
    expect(thisYear).toMatch(/Jun/);
    expect(thisYear).not.toMatch(/2026/);
    const lastYear = historyDayLabel("2025-06-10", now);
    expect(lastYear).toMatch(/Tue/);
    expect(lastYear).toMatch(/2025/);
  });
});

describe("groupByDay", () => {
  it("groups newest-first entries by local day, days in order of first appearance", () => {
    const entries = [
      { id: "d", createdAt: "2026-03-29T22:30:00.000Z" }, // 30 March, 00:30 in Berlin
      { id: "c", createdAt: "2026-03-29T21:30:00.000Z" }, // 29 March, 23:30
      { id: "b", createdAt: "2026-03-28T23:30:00.000Z" }, // 29 March, 00:30
      { id: "a", createdAt: "2026-03-28T22:30:00.000Z" }, // 28 March, 23:30
    ];
    expect(groupByDay(entries).map((group) => [group.dayKey, group.entries.map((entry) => entry.id)])).toEqual([
      ["2026-03-30", ["d"]],
      ["2026-03-29", ["c", "b"]],
      ["2026-03-28", ["a"]],
    ]);
  });
});
