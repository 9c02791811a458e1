// Sizes and durations as the response view writes them.

const KIB = 1024;
const MIB = 1024 * 1024;

/** Bytes, KB or MB with one decimal; the divisions by powers of two are exact, so toFixed rounds the true value. */
export function formatBytes(bytes: number): string {
  if (bytes < KIB) return `${bytes} B`;
  if (bytes < MIB) return `${(bytes / KIB).toFixed(1)} KB`;
  return `${(bytes / MIB).toFixed(1)} MB`;
}

export function formatDuration(ms: number): string {
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(2)} s`;
}
