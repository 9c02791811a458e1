import * as RadioGroup from "@radix-ui/react-radio-group";
import { useState } from "react";
import { Banner } from "../design/Banner";
import { joinClasses } from "../design/join-classes";
import type { ResponseState } from "../requests/response-state";
import { filterTests, type TestFilter } from "./test-results";

const FILTERS: ReadonlyArray<{ value: TestFilter; label: string }> = [
  { value: "all", label: "All" },
  { value: "passed", label: "Passed" },
  { value: "failed", label: "Failed" },
];

export function TestResultsView({ scripts }: { scripts: Extract<ResponseState, { status: "done" }>["scripts"] }) {
  const [filter, setFilter] = useState<TestFilter>("all");
  const postError = scripts.error?.phase === "post" ? scripts.error : undefined;
  const shown = filterTests(scripts.tests, filter);
  return (
    <div className="vn-response__section vn-test-results" data-testid="response-tests">
      {postError && (
        <Banner tone="danger" title="Error in post-response script" testId="post-script-error">
          {`${postError.scriptName}: ${postError.message}`}
        </Banner>
      )}
      <RadioGroup.Root
        className="vn-test-results__filter"
        aria-label="Filter tests"
        orientation="horizontal"
        value={filter}
        onValueChange={(value) => setFilter(value as TestFilter)}
      >
        {FILTERS.map((option) => (
          <RadioGroup.Item key={option.value} value={option.value} className="vn-test-results__filter-option" data-testid={`tests-filter-${option.value}`}>
            {option.label}
          </RadioGroup.Item>
        ))}
      </RadioGroup.Root>
      {scripts.tests.length === 0 ? (
        <p className="vn-response__note">No tests ran. Add them in the request's Scripts tab with vn.test().</p>
      ) : (
        <ul className="vn-test-results__list">
          {shown.map((test, index) => (
            <li key={index} className="vn-test-results__row" data-testid={`test-result-${index}`} data-passed={test.passed}>
              <span className={joinClasses("vn-test-results__badge", test.passed ? "vn-test-results__badge--pass" : "vn-test-results__badge--fail")}>
                {test.passed ? "PASS" : "FAIL"}
              </span>
              <span className="vn-test-results__name">{test.name}</span>
              {test.error && <span className="vn-test-results__error">{test.error}</span>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
