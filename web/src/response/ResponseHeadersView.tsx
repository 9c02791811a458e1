import type { HttpHeader } from "@velorn/shared";
import { HiddenHeadersNote } from "./HiddenHeadersNote";

export function ResponseHeadersView({ headers }: { headers: readonly HttpHeader[] }) {
  return (
    <div className="vn-response__section">
      <HiddenHeadersNote />
      <table className="vn-response__table vn-response__table--headers" data-testid="response-headers">
        <thead>
          <tr>
            <th scope="col">Name</th>
            <th scope="col">Value</th>
          </tr>
        </thead>
        <tbody>
          {headers.map((header, index) => (
            <tr key={index}>
              <td className="vn-response__header-name">{header.name}</td>
              <td className="vn-mono">{header.value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
