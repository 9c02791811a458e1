import { useEffect, useRef } from "react";
import { Navigate, useParams } from "react-router-dom";
import { useStore } from "zustand";
import { authStore } from "../account/auth-store";
import { Spinner } from "../design/Spinner";
import { useToast } from "../design/Toast";
import { otherWorkspaceRoute } from "./home-choice";
import { readLastWorkspace, rememberLastWorkspace } from "./last-workspace";
import { Workbench } from "./Workbench";
import { settleMissingWorkspace } from "../workspace/lost-access";
import { WaitingForAccessScreen } from "../workspace/screens/WaitingForAccessScreen";
import { useWorkspaces } from "../workspace/workspace-queries";
import { workspaceDisplayName } from "../workspace/workspace-name";
import "./workbench.css";

export const lostAccessMessage = (name: string) => `You no longer have access to the workspace “${name}”`;

export function WorkspaceRoute() {
  const { workspaceId = "" } = useParams();
  const userId = useStore(authStore, (state) => state.user?.id ?? "");
  const toast = useToast();
  const list = useWorkspaces();
  const workspace = list.data?.find((each) => each.id === workspaceId);
  // The name is read while the key is still here: once access is gone, it can no longer be opened.
  const remembered = useRef<{ id: string; name: string } | null>(null);

  // A list without the open workspace only raises the question; the server has to confirm the loss
  // for the workspace itself before the device lets go of anything.
  useEffect(() => {
    if (workspace?.memberStatus === "active") remembered.current = { id: workspace.id, name: workspaceDisplayName(workspace) };
    if (list.isSuccess && !workspace && remembered.current?.id === workspaceId) {
      const { name } = remembered.current;
      remembered.current = null;
      // The user is sent on to another workspace of theirs, so "this workspace" would point at the wrong one.
      void settleMissingWorkspace(userId, workspaceId, name).then(
        (lost) => lost && toast(lostAccessMessage(name), "warning"),
        () => undefined,
      );
    }
  }, [workspace, list.isSuccess, workspaceId, userId, toast]);

  useEffect(() => {
    if (workspace && userId) rememberLastWorkspace(userId, workspace.id);
  }, [workspace, userId]);

  if (list.isPending) {
    return (
      <div className="vn-route-center">
        <Spinner size={24} />
      </div>
    );
  }
  if (!workspace) return <Navigate to="/home" replace />;
  if (workspace.memberStatus === "pending_key") {
    return <WaitingForAccessScreen workspaceId={workspace.id} elsewhere={otherWorkspaceRoute(list.data ?? [], workspace.id, readLastWorkspace(userId))} />;
  }
  return <Workbench key={workspace.id} workspace={workspace} workspaces={list.data ?? []} />;
}
