import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { apiBaseUrlDefine } from "./config/api-origin.ts";

// The host embeds dist/ and serves it from its own scheme, so everything the page needs must be a
// hashed file under /assets/: no inline scripts, no files fetched from elsewhere.
export default defineConfig({
  plugins: [react()],
  base: "/",
  define: apiBaseUrlDefine(),
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    target: "es2022",
    // The files are embedded in the executable and read from memory, so one large entry chunk
    // (the cryptographic library is most of it) costs nothing at start-up.
    chunkSizeWarningLimit: 2048,
  },
  worker: { format: "es" },
  server: { port: 1420, strictPort: true, host: "127.0.0.1" },
});
