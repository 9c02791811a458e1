import Database from "better-sqlite3";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import type { SqlDatabase, SqlStatement, SqlValues } from "../platform/sql-database";

const MIGRATIONS_SOURCE = path.resolve(import.meta.dirname, "../../../host/src/local_db/migrations.cpp");

/** The schema exactly as the host's migrations create it, in their order, read from the host's own source. */
export function localDatabaseSchema(): string {
  const texts = [...readFileSync(MIGRATIONS_SOURCE, "utf8").matchAll(/R"SQL\(([\s\S]*?)\)SQL"/g)].map((match) => match[1]!);
  if (texts.length === 0) throw new Error(`no migration text in ${MIGRATIONS_SOURCE}`);
  return texts.join("\n");
}

// The host binds strings as text, every number as a double and anything else as its JSON text.
function bindLikeHost(values: SqlValues): unknown[] {
  return values.map((value) =>
    value === null || typeof value === "string" || typeof value === "number" ? value : JSON.stringify(value),
  );
}

/**
 * A SQLite file in a temporary directory behind the page's database interface, with the host's
 * schema and binding rules. Every statement is recorded, so tests can see how the store talks.
 */
export class SqliteFileDatabase implements SqlDatabase {
  readonly statements: Array<{ query: string; values: unknown[] }> = [];
  /** Calls made so far, each a wait for the database: a list of statements run together is one. */
  calls = 0;
  readonly raw: Database.Database;
  readonly file: string;
  /** The temporary directory this database made and removes on closing; null for a file it was given. */
  private readonly dir: string | null;

  /** A new file in a temporary directory, or the given file, made with the schema if it does not exist yet. */
  constructor(file?: string) {
    this.dir = file === undefined ? mkdtempSync(path.join(tmpdir(), "velorn-local-db-")) : null;
    this.file = file ?? path.join(this.dir!, "velorn.db");
    const fresh = !existsSync(this.file);
    this.raw = new Database(this.file);
    this.raw.pragma("foreign_keys = ON");
    // Nothing here outlives the test, so waiting for the disk on every commit would only slow it.
    // A file shared with another process keeps the default, so that a killed writer leaves it whole.
    if (this.dir) this.raw.pragma("synchronous = OFF");
    if (fresh) this.raw.exec(localDatabaseSchema());
  }

  async select<Row>(query: string, values: SqlValues): Promise<Row[]> {
    this.statements.push({ query, values: [...values] });
    this.calls += 1;
    return this.raw.prepare(query).all(...bindLikeHost(values)) as Row[];
  }

  async execute(query: string, values: SqlValues): Promise<void> {
    this.statements.push({ query, values: [...values] });
    this.calls += 1;
    this.raw.prepare(query).run(...bindLikeHost(values));
  }

  async executeAll(statements: readonly SqlStatement[]): Promise<void> {
    for (const { query, values } of statements) this.statements.push({ query, values: [...values] });
    this.calls += 1;
    this.raw.transaction(() => {
      for (const { query, values } of statements) this.raw.prepare(query).run(...bindLikeHost(values));
    })();
  }

  /** The statements recorded so far whose text starts with `prefix`. */
  statementsStartingWith(prefix: string) {
    return this.statements.filter((statement) => statement.query.startsWith(prefix));
  }

  close(): void {
    this.raw.close();
    if (this.dir) rmSync(this.dir, { recursive: true, force: true });
  }
}
