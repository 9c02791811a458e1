import { Dialog } from "../design/Dialog";

// What a browser host cannot do that the desktop application can.
const LIMITS: ReadonlyArray<{ limit: string; meaning: string }> = [
  { limit: "Cross-origin rules", meaning: "A server must allow the page's origin (CORS), or the browser withholds the response." },
  { limit: "Forbidden headers", meaning: "Headers such as Cookie, Host, Origin and Content-Length cannot be set." },
  { limit: "Hidden response headers", meaning: "Set-Cookie and headers a server does not expose cannot be read." },
  { limit: "Certificates", meaning: "Certificate verification cannot be switched off; self-signed servers fail." },
  { limit: "Plain http", meaning: "An https:// page cannot send requests to http:// addresses." },
  { limit: "Redirects", meaning: "Redirects are always followed; the limit and the setting do not apply." },
  { limit: "Local files", meaning: "Files on this device cannot be sent as request bodies by their path." },
  { limit: "vn.sendRequest", meaning: "Requests from scripts have the same limits." },
];

export function WebLimitsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (open: boolean) => void }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange} title="Web version limits" size="lg" testId="web-limits">
      <table className="vn-response__table">
        <thead>
          <tr>
            <th scope="col">Limit</th>
            <th scope="col">What it means</th>
          </tr>
        </thead>
        <tbody>
          {LIMITS.map((row) => (
            <tr key={row.limit}>
              <td>{row.limit}</td>
              <td>{row.meaning}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </Dialog>
  );
}
