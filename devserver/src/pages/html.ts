/** Text made safe for HTML element content and quoted attribute values. */
export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (char) => `&#${char.charCodeAt(0)};`);
}

const STYLE = `body{font-family:system-ui,sans-serif;background:#111418;color:#e6e8eb;display:flex;justify-content:center;padding:48px 16px}
main{width:100%;max-width:380px;background:#1b1f24;border-radius:12px;padding:28px}h1{font-size:20px;margin:0 0 16px}
label{display:block;margin:12px 0 4px;font-size:13px}input{width:100%;box-sizing:border-box;padding:8px;border-radius:6px;border:1px solid #3a414a;background:#111418;color:inherit}
button,a.button{display:inline-block;margin-top:18px;padding:9px 14px;border:0;border-radius:6px;background:#4c7dff;color:#fff;font-size:14px;text-decoration:none;cursor:pointer}
.error{background:#4a1d22;border-radius:6px;padding:8px 10px;margin:8px 0}.note{color:#9aa3ad;font-size:13px}code{word-break:break-all}`;

/** A whole page in the server's plain style; `body` must already be escaped. */
export function htmlPage(title: string, body: string): string {
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><meta name="viewport" content="width=device-width, initial-scale=1">
<title>${escapeHtml(title)} · Velorn</title><style>${STYLE}</style></head><body><main><h1>${escapeHtml(title)}</h1>${body}</main></body></html>`;
}
