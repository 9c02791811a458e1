import "./Skeleton.css";

export interface SkeletonProps {
  width?: number | string;
  height?: number | string;
}

export function Skeleton({ width = "100%", height = 14 }: SkeletonProps) {
  return <span className="vn-skeleton" aria-hidden="true" style={{ width, height }} />;
}
