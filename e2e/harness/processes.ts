// The machine's processes as /proc shows them.
import { readdirSync, readFileSync } from "node:fs";

/** The ids of the processes running now. */
export function processIds(): number[] {
  return readdirSync("/proc")
    .filter((name) => /^\d+$/.test(name))
    .map(Number);
}

/** A process's parent and state, from /proc/<pid>/stat (the name in parentheses may hold spaces); undefined once it is gone. */
export function processStatus(pid: number): { parent: number; state: string } | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const [state = "", parent] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return { parent: Number(parent), state };
  } catch {
    return undefined;
  }
}
