// The scripts' test results as the response view counts and filters them.
import type { ResponseState } from "../requests/response-state";

export type TestFilter = "all" | "passed" | "failed";
type Scripts = Extract<ResponseState, { status: "done" }>["scripts"];
export type ShownTest = Scripts["tests"][number];

export const hasTestResults = (scripts: Scripts) => scripts.tests.length > 0 || scripts.error !== undefined;

export function testsTabLabel(tests: readonly ShownTest[]): string {
  if (tests.length === 0) return "Test Results";
  const passed = tests.filter((test) => test.passed).length;
  return `Test Results (${passed}/${tests.length})`;
}

export function filterTests(tests: readonly ShownTest[], filter: TestFilter): ShownTest[] {
  if (filter === "all") return [...tests];
  return tests.filter((test) => test.passed === (filter === "passed"));
}
