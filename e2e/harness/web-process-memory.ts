// The resident memory of the app's web processes (the page's engine and its workers), read from /proc.
import { readFileSync } from "node:fs";
import { processIds, processStatus } from "./processes.ts";

/** The host's web processes, found among its descendants. */
export function webProcesses(hostPid: number): number[] {
  const parents = new Map<number, number>();
  for (const pid of processIds()) {
    const status = processStatus(pid);
    if (status) parents.set(pid, status.parent);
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
