import { Check, Circle } from "lucide-react";
import { PASSWORD_CHECKLIST, passwordIssues } from "../field-rules";

/** The checklist of the strength rules, updated as the password is typed. */
export function PasswordRules({ password, testId }: { password: string; testId?: string }) {
  const issues = passwordIssues(password);
  return (
    <ul className="vn-rules" data-testid={testId}>
      {PASSWORD_CHECKLIST.map(({ rule, text }) => {
        const ok = !issues.includes(rule);
        return (
          <li key={rule} className={ok ? "vn-rules__rule vn-rules__rule--ok" : "vn-rules__rule"} data-rule={rule} data-ok={ok}>
            {ok ? <Check size={12} aria-hidden="true" /> : <Circle size={10} aria-hidden="true" />}
            <span>{text}</span>
          </li>
        );
      })}
    </ul>
  );
}
