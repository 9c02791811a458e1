// Which view of the body shows: the user's choice where the body allows it.
export type BodyMode = "pretty" | "raw" | "preview";

export interface BodyTraits {
  image: boolean;
  previewable: boolean;
  large: boolean;
}

export function shownBodyMode(chosen: BodyMode, { image, previewable, large }: BodyTraits): BodyMode {
  if (chosen === "preview" && previewable) return "preview";
  if (image) return "preview";
  if (large) return "raw";
  // A Preview chosen for an earlier response that this one does not allow.
  return chosen === "preview" ? "pretty" : chosen;
}

export function bodyModeOptions({ image, previewable }: BodyTraits): BodyMode[] {
  return [...(image ? [] : (["pretty", "raw"] as const)), ...(previewable ? (["preview"] as const) : [])];
}
