import { useEffect } from "react";
import { useNavigate, useParams } from "react-router-dom";
import { setPendingLink } from "../pending-link-store";

/** The web link's way in: the item waits as the pending link, and home takes the user to it. */
export function OpenLinkScreen() {
  const { workspaceId, itemId } = useParams();
  const navigate = useNavigate();
  useEffect(() => {
    if (workspaceId && itemId) setPendingLink({ workspaceId, itemId });
    navigate("/home", { replace: true });
  }, [workspaceId, itemId, navigate]);
  return null;
}
