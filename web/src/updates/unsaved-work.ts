// Installing an update restarts the program. Draft tabs come back after a restart, but unsaved edits
// of saved items do not, so whoever holds such edits registers a question here and the install asks
// it before restarting.
type UnsavedWorkProbe = () => boolean;

const probes = new Set<UnsavedWorkProbe>();

/** Registers a probe that answers whether edits would be lost by a restart; answers its removal. */
export function registerUnsavedWorkProbe(probe: UnsavedWorkProbe): () => void {
  probes.add(probe);
  return () => {
    probes.delete(probe);
  };
}

/** True when any registered probe reports edits that a restart would discard. */
export function hasUnsavedWork(): boolean {
  for (const probe of probes) if (probe()) return true;
  return false;
}
