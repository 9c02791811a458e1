/** How every benchmark states a figure's target: "(target ≤ 20 ms: met)". */
export function againstTarget(figure: number, target: number, unit = ""): string {
  const bound = `${target.toLocaleString("en")}${unit === "" ? "" : ` ${unit}`}`;
  return `(target ≤ ${bound}: ${figure <= target ? "met" : "missed"})`;
}
