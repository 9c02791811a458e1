/** Nonce of an envelope sealed in the earlier, unbound form, to the version it was accepted with. */
export type UnboundNonces = Record<string, number>;

/**
 * Per item, the highest version accepted from the server, whether a state of it came bound to its
 * version, and, while none did, the nonces of the unbound envelopes accepted.
 */
export type AcceptedState = [version: number, bound: boolean] | [version: number, bound: boolean, unbound: UnboundNonces];
export type AcceptedStates = Record<string, AcceptedState>;

/**
 * Of what is known of an item and a state accepted now, what is kept: the higher version, bound once
 * either was, and until then every unbound nonce with the version it was first accepted with.
 */
export function keptAcceptedState(known: AcceptedState | undefined, next: AcceptedState): AcceptedState {
  const version = Math.max(known?.[0] ?? next[0], next[0]);
  if (known?.[1] || next[1]) return [version, true];
  const unbound = { ...next[2], ...known?.[2] };
  return Object.keys(unbound).length > 0 ? [version, false, unbound] : [version, false];
}
