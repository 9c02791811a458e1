import { invokeHost } from "./ipc";

/** The device's one local database, in the application's configuration directory. */
export const LOCAL_DATABASE_URL = "sqlite:velorn.db";

/** Positional "?" parameters, bound in list order. */
export type SqlValues = readonly unknown[];

export interface SqlStatement {
  query: string;
  values: SqlValues;
}

export interface SqlDatabase {
  /** Result rows as objects keyed by column name. */
  select<Row = Record<string, unknown>>(query: string, values: SqlValues): Promise<Row[]>;
  execute(query: string, values: SqlValues): Promise<void>;
  /**
   * The statements run in order as one transaction, in one call: a write made of several statements
   * waits for the database once, and a crash or a failure keeps all of them or none.
   */
  executeAll(statements: readonly SqlStatement[]): Promise<void>;
}

/** Loads the database through the host's SQL plugin, which runs its pending migrations the first time. */
export async function openSqlDatabase(url: string = LOCAL_DATABASE_URL): Promise<SqlDatabase> {
  const db = await invokeHost<string>("plugin:sql|load", { db: url });
  return {
    // A fresh list each call: the caller may reuse or change its own array while the call is out.
    select: (query, values) => invokeHost("plugin:sql|select", { db, query, values: [...values] }),
    async execute(query, values) {
      await invokeHost("plugin:sql|execute", { db, query, values: [...values] });
    },
    async executeAll(statements) {
      await invokeHost("plugin:sql|execute_all", { db, statements: statements.map(({ query, values }) => ({ query, values: [...values] })) });
    },
  };
}
