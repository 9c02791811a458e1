import { request } from "node:http";
import type { Reply } from "./http";

/** A GET with a chosen Host header, as a browser that reached the server under another name sends it. */
export function getWithHost(origin: string, path: string, host: string): Promise<{ status: number; location?: string; body: string }> {
  return new Promise((resolve, reject) => {
    const req = request(`${origin}${path}`, { headers: { host } }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (chunk: string) => (body += chunk));
      res.on("end", () => resolve({ status: res.statusCode ?? 0, location: res.headers.location, body }));
    });
    req.on("error", reject);
    req.end();
  });
}

/**
 * One JSON request sent from another loopback address (any of 127.0.0.0/8 reaches the server), for the rules
 * that tell clients apart by address.
 */
export function callFrom<T = any>(localAddress: string, origin: string, method: string, path: string, body: unknown): Promise<Reply<T>> {
  return new Promise((resolve, reject) => {
    const text = JSON.stringify(body);
    const sent = request(
      `${origin}${path}`,
      { method, localAddress, headers: { "content-type": "application/json", "content-length": Buffer.byteLength(text) } },
      (response) => {
        const chunks: Buffer[] = [];
        response.on("data", (chunk: Buffer) => chunks.push(chunk));
        response.on("end", () => {
          const raw = Buffer.concat(chunks).toString("utf8");
          const headers = new Headers(Object.entries(response.headers).map(([name, value]) => [name, String(value)]));
          resolve({ status: response.statusCode ?? 0, headers, body: (raw ? JSON.parse(raw) : raw) as T });
        });
        response.on("error", reject);
      },
    );
    sent.on("error", reject);
    sent.end(text);
  });
}
