import { fileURLToPath } from "node:url";
import { startServer } from "./app";
import { settingsFromEnvironment } from "./settings";

const DEFAULT_DATABASE = fileURLToPath(new URL("../data/devserver.sqlite", import.meta.url));

async function main(): Promise<void> {
  const settings = settingsFromEnvironment(process.env, DEFAULT_DATABASE);
  const server = await startServer(settings);
  console.log(`Velorn development server listening on ${server.origin}`);
  console.log(`Database: ${settings.databasePath}${settings.testMode ? " (test mode: hooks under /__test/ are on)" : ""}`);
  const stop = () => {
    void server.close().then(() => process.exit(0));
  };
  process.once("SIGINT", stop);
  process.once("SIGTERM", stop);
}

main().catch((error: unknown) => {
  console.error(error instanceof Error ? error.message : error);
  process.exit(1);
});
