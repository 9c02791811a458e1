import { EmptyState } from "../design/EmptyState";
import { HiddenHeadersNote } from "./HiddenHeadersNote";
import type { ResponseCookie } from "./response-cookies";

const NOT_STORED = "Cookies are not stored between requests.";
const COLUMNS = ["Name", "Value", "Domain", "Path", "Expires", "HttpOnly", "Secure", "SameSite"] as const;

const cells = (cookie: ResponseCookie) => [
  cookie.name,
  cookie.value,
  cookie.domain,
  cookie.path,
  cookie.expires,
  String(cookie.httpOnly),
  String(cookie.secure),
  cookie.sameSite,
];

export function ResponseCookiesView({ cookies }: { cookies: readonly ResponseCookie[] }) {
  return (
    <div className="vn-response__section">
      <HiddenHeadersNote />
      {cookies.length === 0 ? (
        <EmptyState title="No cookies" description={NOT_STORED} testId="response-cookies-empty" />
      ) : (
        <>
          <table className="vn-response__table" data-testid="response-cookies">
            <thead>
              <tr>
                {COLUMNS.map((column) => (
                  <th key={column} scope="col">
                    {column}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {cookies.map((cookie, index) => (
                <tr key={index}>
                  {cells(cookie).map((cell, column) => (
                    <td key={column} className={column === 1 ? "vn-mono" : undefined}>
                      {cell}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
          <p className="vn-response__note">{NOT_STORED}</p>
        </>
      )}
    </div>
  );
}
