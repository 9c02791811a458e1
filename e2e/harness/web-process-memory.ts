// The resident memory of the app's web processes (the page's engine and its workers), read from /proc.
import { readdirSync, readFileSync } from "node:fs";

/** The host's web processes, found among its descendants. */
export function webProcesses(hostPid: number): number[] {
  const parents = new Map<number, number>();
  for (const name of readdirSync("/proc").filter((entry) => /^\d+$/.test(entry))) {
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      parents.set(Number(name), Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
    } catch {
      // Gone meanwhile.
    }
  }
  const below = (pid: number): boolean => {
    for (let at = parents.get(pid); at !== undefined && at > 1; at = parents.get(at)) if (at === hostPid) return true;
    return false;
  };
  // The kernel keeps 15 characters of a process's name.
  const isWebProcess = (pid: number) => readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
  return [...parents.keys()].filter((pid) => below(pid) && isWebProcess(pid));
}

export const residentMb = (pids: number[]) =>
  pids.reduce((sum, pid) => sum + Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0), 0) / 1024;

/**
 * The lowest resident size seen over `settleMs` while the engine settles: what it still holds once
 * it could let go.
 */
export async function settledMb(pids: number[], settleMs: number): Promise<number> {
  let lowest = residentMb(pids);
  for (const end = Date.now() + settleMs; Date.now() < end; ) {
    await new Promise((resolve) => setTimeout(resolve, 500));
    lowest = Math.min(lowest, residentMb(pids));
  }
  return lowest;
}
