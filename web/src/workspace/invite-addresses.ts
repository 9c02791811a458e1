export const MAX_INVITES_AT_ONCE = 20;

export const INVITE_EMAIL_PATTERN = /^[^\s@,;]+@[^\s@,;]+\.[^\s@,;]+$/;

const SEPARATORS = /[\s,;]+/;

/** The address field of the invite dialog: finished addresses as chips, and what is still being typed. */
export interface AddressDraft {
  chips: string[];
  input: string;
}

export const EMPTY_DRAFT: AddressDraft = { chips: [], input: "" };

const normalise = (address: string) => address.trim().toLowerCase();

export const isInvitableAddress = (address: string): boolean => INVITE_EMAIL_PATTERN.test(normalise(address));

/**
 * Takes the input as typed: every piece that a blank, comma or semicolon has ended becomes a chip,
 * unless it repeats one or the chips are full; the unfinished last piece stays in the input, and so
 * do pieces that did not fit, so that nothing typed is lost.
 */
export function takeTyped(draft: AddressDraft, typed: string): AddressDraft {
  const pieces = typed.split(SEPARATORS);
  const last = pieces.pop() ?? "";
  const chips = [...draft.chips];
  const left: string[] = [];
  for (const piece of pieces) {
    const address = normalise(piece);
    if (address === "" || chips.includes(address)) continue;
    if (chips.length < MAX_INVITES_AT_ONCE) chips.push(address);
    else left.push(address);
  }
  return { chips, input: [...left, last].join(" ").trimStart() };
}

/** Enter or leaving the field: the rest of the input becomes chips too. */
export const finishInput = (draft: AddressDraft): AddressDraft => takeTyped({ chips: draft.chips, input: "" }, `${draft.input} `);

/** Pasted text joins the input and is split like typing, as if a blank followed it. */
export const takePasted = (draft: AddressDraft, pasted: string): AddressDraft => takeTyped(draft, `${draft.input}${pasted} `);

export const removeChip = (draft: AddressDraft, address: string): AddressDraft => ({
  ...draft,
  chips: draft.chips.filter((chip) => chip !== address),
});

/** Backspace in an empty input takes back the last chip. */
export const dropLastChip = (draft: AddressDraft): AddressDraft => ({ ...draft, chips: draft.chips.slice(0, -1) });

/** What "Send invites" would send: the chips and the trimmed, lower-cased input, each once. */
export function addressesToInvite(draft: AddressDraft): string[] {
  const typed = normalise(draft.input);
  return [...new Set(typed === "" ? draft.chips : [...draft.chips, typed])];
}

export interface AddressProblems {
  invalid: string[];
  tooMany: boolean;
}

export function addressProblems(addresses: readonly string[]): AddressProblems {
  return { invalid: addresses.filter((address) => !isInvitableAddress(address)), tooMany: addresses.length > MAX_INVITES_AT_ONCE };
}

export function canSendInvites(addresses: readonly string[]): boolean {
  const { invalid, tooMany } = addressProblems(addresses);
  return addresses.length > 0 && !tooMany && invalid.length === 0;
}
