import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { apiBaseUrlDefine } from "./config/api-origin.ts";
import { keepEntryAscii, keepOutOfEntry } from "./config/entry-guard.ts";

// The host embeds dist/ and serves it from its own scheme, so everything the page needs must be a
// hashed file under /assets/: no inline scripts, no files fetched from elsewhere.
export default defineConfig({
  plugins: [react(), keepOutOfEntry(["zod", "libsodium-wrappers", "libsodium-wrappers-sumo"]), keepEntryAscii()],
  base: "/",
  define: apiBaseUrlDefine(),
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
    // The files are embedded in the executable and read from memory: a large chunk costs no fetch,
    // only its parsing and running, which the entry keeps small for (see keepOutOfEntry).
    chunkSizeWarningLimit: 2048,
    // Text outside ASCII is written as escapes, so that the web view holds each script as 8-bit text.
    rolldownOptions: { output: { charset: "ascii" } },
  },
  worker: { format: "es" },
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
});
