import { DeleteAccountSection } from "./DeleteAccountSection";
import { EmailSection } from "./EmailSection";
import { PasskeysSection } from "./PasskeysSection";
import { PasswordSection } from "./PasswordSection";
import { ProfileSection } from "./ProfileSection";
import { SessionsSection } from "./SessionsSection";
import { TwoFactorSection } from "./TwoFactorSection";
import "./account-settings.css";

export function AccountPane({ onDeleted }: { onDeleted: () => void }) {
  return (
    <div className="vn-settings-pane vn-account-pane">
      <ProfileSection />
      <EmailSection />
      <PasswordSection />
      <DeleteAccountSection onDeleted={onDeleted} />
    </div>
  );
}

export function SecurityPane() {
  return (
    <div className="vn-settings-pane vn-account-pane">
      <h2 className="vn-settings-pane__heading">Security</h2>
      <TwoFactorSection />
      <PasskeysSection />
      <SessionsSection />
    </div>
  );
}
