import "./Spinner.css";

export interface SpinnerProps {
  size?: number;
  label?: string;
}

export function Spinner({ size = 16, label = "Loading" }: SpinnerProps) {
  return <span className="vn-spinner" role="status" aria-label={label} style={{ width: size, height: size }} />;
}
