import { useEffect } from "react";
import { Navigate } from "react-router-dom";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";
import { Banner } from "../design/Banner";
import { Button } from "../design/Button";
import { Spinner } from "../design/Spinner";
import { useToast } from "../design/Toast";
import { pendingLinkStore, setPendingLink } from "../workspace/pending-link-store";
import { homeRoute } from "./home-choice";
import { readLastWorkspace } from "./last-workspace";
import { useWorkspaces } from "../workspace/workspace-queries";
import "./workbench.css";

export function HomeRoute() {
  const userId = useStore(authStore, (state) => state.user?.id ?? "");
  const link = useStore(pendingLinkStore, (state) => state.link);
  const toast = useToast();
  const list = useWorkspaces();
  const linkReachable = link !== null && list.data?.some((each) => each.id === link.workspaceId);

  useEffect(() => {
    if (link && list.isSuccess && !linkReachable) {
      setPendingLink(null);
      toast("You don't have access to the workspace this link points to", "warning");
    }
  }, [link, list.isSuccess, linkReachable, toast]);

  if (list.isError) {
    return (
      <div className="vn-route-center">
        <Banner
          tone="danger"
          action={
            <Button size="sm" onClick={() => void list.refetch()}>
              Retry
            </Button>
          }
        >
          Can't load your workspaces.
        </Banner>
      </div>
    );
  }
  if (!list.data) {
    return (
      <div className="vn-route-center">
        <Spinner size={24} />
      </div>
    );
  }
  if (link && linkReachable) return <Navigate to={`/w/${link.workspaceId}`} replace />;
  return <Navigate to={homeRoute(list.data, readLastWorkspace(userId))} replace />;
}
