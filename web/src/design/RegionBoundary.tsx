// A part of the window that fails to draw (a crafted item, a fault of ours) takes only itself down:
// without a boundary React removes the whole tree, and with it every other region and the unsaved
// work shown there.
import { TriangleAlert } from "lucide-react";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "./Button";
import { EmptyState } from "./EmptyState";
import "./RegionBoundary.css";

export interface RegionAction {
  label: string;
  run: () => void;
  testId?: string;
}

export interface RegionBoundaryProps {
  /** The region as the message names it, from the start of a sentence: "This tab", "The sidebar". */
  region: string;
  children?: ReactNode;
  /** A way on besides drawing the region again, such as closing the tab that failed. */
  action?: RegionAction;
  testId?: string;
  /** A new value draws the region afresh, as Reload does: the next thing it shows may well draw. */
  resetKey?: unknown;
  /** Runs on Reload before the region is drawn again, for what must be undone first (a failed load). */
  onReload?: () => void;
}

interface RegionBoundaryState {
  error: Error | null;
}

export class RegionBoundary extends Component<RegionBoundaryProps, RegionBoundaryState> {
  override state: RegionBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): RegionBoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`${this.props.region} couldn't be shown`, error, info.componentStack);
  }

  private readonly reload = () => {
    this.props.onReload?.();
    this.setState({ error: null });
  };

  override componentDidUpdate(previous: RegionBoundaryProps): void {
    if (this.state.error !== null && previous.resetKey !== this.props.resetKey) this.setState({ error: null });
  }

  override render(): ReactNode {
    const { error } = this.state;
    if (error === null) return this.props.children;
    const { region, action, testId } = this.props;
    return (
      <div className="vn-region-failed" data-testid={testId ?? "region-failed"} role="alert">
        <EmptyState
          icon={<TriangleAlert size={28} />}
          title={`${region} couldn't be shown`}
          description={error.message || "Something went wrong. Please try again."}
          action={
            <div className="vn-region-failed__actions">
              {action && (
                <Button variant="secondary" data-testid={action.testId} onClick={action.run}>
                  {action.label}
                </Button>
              )}
              <Button variant={action ? "ghost" : "secondary"} data-testid="region-reload" onClick={this.reload}>
                Reload
              </Button>
            </div>
          }
        />
      </div>
    );
  }
}
