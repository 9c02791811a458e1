// What the benchmarks of bytes written per edit share: the bytes of the statements that wrote to the
// SQLite file while an edit ran, and each size's figure printed beside the floor's.
import type { SqliteFileDatabase } from "../../web/src/test/sqlite-file-database.ts";
import { againstTarget } from "../target.mts";

/** An edit in a large workspace may write this much more than the floor's edit. */
export const GROWTH_TARGET = 1.1;
const RUNS = 2;

/** Bytes of the values of every statement but a read that `act` sent to the file. */
export async function bytesWritten(db: SqliteFileDatabase, act: () => Promise<void>): Promise<number> {
  const from = db.statements.length;
  await act();
  return db.statements
    .slice(from)
    .filter(({ query }) => !query.startsWith("SELECT"))
    .reduce((sum, { values }) => sum + JSON.stringify(values).length, 0);
}

/**
 * The fewest bytes of a few runs of `edit` at size 0 (the floor) and at each size, printed with their
 * growth against the target; a size that misses it fails the benchmark.
 */
export async function printAgainstFloor(
  benchmark: string,
  sizes: readonly number[],
  edit: (size: number, run: number) => Promise<number>,
  label: (size: number) => string,
): Promise<void> {
  const best = async (size: number) => {
    const bytes: number[] = [];
    for (let run = 0; run < RUNS; run++) bytes.push(await edit(size, run));
    return Math.min(...bytes);
  };
  const floor = await best(0);
  let met = true;
  for (const size of sizes) {
    const bytes = await best(size);
    const growth = bytes / floor;
    met &&= growth <= GROWTH_TARGET;
    console.log(
      `${label(size)}: ${bytes.toLocaleString("en")} bytes written, ${growth.toFixed(2)}x the floor (${label(0)}: ` +
        `${floor.toLocaleString("en")} bytes); independent of size ${againstTarget(growth, GROWTH_TARGET)}`,
    );
  }
  if (met) return;
  console.error(`${benchmark}: over target`);
  process.exitCode = 1;
}
