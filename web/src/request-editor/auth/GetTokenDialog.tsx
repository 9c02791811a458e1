import { useState } from "react";
import { useStore } from "zustand";
import { Banner } from "../../design/Banner";
import { Button } from "../../design/Button";
import { Dialog } from "../../design/Dialog";
import { Spinner } from "../../design/Spinner";
import { TextField } from "../../design/TextField";
import { cancelOAuth2Flow, handleOAuth2Callback, oauth2FlowStore, reopenOAuth2Browser } from "../../oauth2/oauth2-flow";
import { tokenExpiryText } from "./token-expiry";

export interface GetTokenDialogProps {
  open: boolean;
  onClose: () => void;
}

/** The page-wide token flow as it goes: waiting for the browser, exchanging, and how it ended. */
export function GetTokenDialog({ open, onClose }: GetTokenDialogProps) {
  const flow = useStore(oauth2FlowStore);
  const close = () => {
    // Closing ends the flow too, so that a late callback is no longer taken.
    cancelOAuth2Flow();
    onClose();
  };
  const done = flow.status === "done";

  return (
    <Dialog
      open={open}
      onOpenChange={(next) => !next && close()}
      title="Get new access token"
      size="md"
      testId="oauth2-dialog"
      footer={
        <Button variant={done ? "primary" : "ghost"} data-testid="oauth2-close" onClick={close}>
          {done ? "Use token" : "Close"}
        </Button>
      }
    >
      <FlowContent />
    </Dialog>
  );
}

function FlowContent() {
  const flow = useStore(oauth2FlowStore);
  switch (flow.status) {
    case "idle":
    case "exchanging":
      return (
        <div className="vn-oauth2-flow__progress" data-testid="oauth2-exchanging">
          <Spinner />
          <span>Getting the token…</span>
        </div>
      );
    case "waiting":
      return <WaitingForBrowser />;
    case "error":
      return (
        <Banner tone="danger" title={flow.error?.error} testId="oauth2-error">
          {flow.error?.description || "The provider didn’t give a reason."}
        </Banner>
      );
    case "done": {
      const token = flow.token!;
      return (
        <Banner tone="success" title="Token received" testId="oauth2-done">
          {`“${token.name}” (${token.tokenType}, ${midSentence(tokenExpiryText(token, Date.now()))}) is now used by this request and any other with the same settings.`}
        </Banner>
      );
    }
  }
}

/** A phrase that starts a line, inside a sentence: only its first letter changes, so a time keeps its "PM". */
const midSentence = (phrase: string) => phrase.charAt(0).toLowerCase() + phrase.slice(1);

function WaitingForBrowser() {
  const [pasted, setPasted] = useState("");
  return (
    <div className="vn-oauth2-flow" data-testid="oauth2-waiting">
      <div className="vn-oauth2-flow__progress">
        <Spinner />
        <span>Finish signing in in your browser. Velorn continues by itself when the provider sends you back.</span>
      </div>
      <div>
        <Button size="sm" data-testid="oauth2-reopen" onClick={() => void reopenOAuth2Browser()}>
          Open browser again
        </Button>
      </div>
      <form
        className="vn-oauth2-flow__paste"
        onSubmit={(event) => {
          event.preventDefault();
          const text = pasted.trim();
          if (text !== "") void handleOAuth2Callback(text);
        }}
      >
        <TextField
          label="Didn’t come back? Paste the code shown on the page"
          placeholder="code=…&state=…"
          data-testid="oauth2-paste"
          value={pasted}
          onChange={(event) => setPasted(event.target.value)}
          spellCheck={false}
          autoComplete="off"
        />
        <Button type="submit" size="sm" data-testid="oauth2-paste-submit">
          Continue
        </Button>
      </form>
    </div>
  );
}
