import { afterEach, describe, expect, it } from "vitest";
import { SqliteFileDatabase } from "../test/sqlite-file-database";
import { chunkRows, insertStatements, MAX_BATCH_TEXT, MAX_SQL_PARAMS } from "./sql-rows";

const numberRows = (count: number, columns: number) =>
  Array.from({ length: count }, (_, row) => Array.from({ length: columns }, (_, column) => row * columns + column));

const textRow = (length: number) => ["x".repeat(length)];

describe("chunkRows", () => {
  it.each([
    { case: "1500 rows of eleven values", rows: numberRows(1500, 11), columns: 11, sizes: [727, 727, 46] },
    { case: "exactly one full statement", rows: numberRows(727, 11), columns: 11, sizes: [727] },
    { case: "one value per row", rows: numberRows(8001, 1), columns: 1, sizes: [MAX_SQL_PARAMS, 1] },
    { case: "more columns than the parameter bound", rows: numberRows(3, MAX_SQL_PARAMS + 1), columns: MAX_SQL_PARAMS + 1, sizes: [1, 1, 1] },
    { case: "text that fills the bound exactly", rows: [textRow(MAX_BATCH_TEXT - 1), textRow(1), textRow(1)], columns: 1, sizes: [2, 1] },
    { case: "a row over the text bound goes alone", rows: [textRow(1), textRow(MAX_BATCH_TEXT + 1), textRow(1)], columns: 1, sizes: [1, 1, 1] },
    { case: "values that are not text count as 8", rows: [textRow(MAX_BATCH_TEXT - 8), [null], [5]], columns: 1, sizes: [2, 1] },
    { case: "nothing", rows: [], columns: 11, sizes: [] },
  ])("$case", ({ rows, columns, sizes }) => {
    const chunks = chunkRows(rows, columns);
    expect(chunks.map((chunk) => chunk.length)).toEqual(sizes);
    expect(chunks.flat()).toEqual(rows);
  });
});

describe("insertStatements", () => {
  let db: SqliteFileDatabase;
  afterEach(() => db.close());

  it("writes every row with one placeholder group per row, statement after statement", async () => {
    db = new SqliteFileDatabase();
    const rows = Array.from({ length: 5000 }, (_, index) => [`user:key-${index}`, `value ${index}`]);
    await db.executeAll(insertStatements("INSERT INTO kv (key, value)", 2, rows));

    expect(db.statements.map((statement) => statement.values.length)).toEqual([8000, 2000]);
    expect(db.statements[1]?.query).toBe(`INSERT INTO kv (key, value) VALUES ${Array(1000).fill("(?, ?)").join(", ")}`);
    const stored = db.raw.prepare("SELECT key, value FROM kv ORDER BY rowid").raw().all();
    expect(stored).toEqual(rows);
  });
});
