import { Navigate, Route, Routes } from "react-router-dom";
import { BootScreen } from "../account/BootScreen";
import { RedirectIfSignedIn, RequireEncryptionState, RequireSignedIn } from "./guards";
import { ForgotPasswordScreen } from "../account/screens/ForgotPasswordScreen";
import { MfaScreen } from "../account/screens/MfaScreen";
import { ResetPasswordScreen } from "../account/screens/ResetPasswordScreen";
import { SignInScreen } from "../account/screens/SignInScreen";
import { SignUpScreen } from "../account/screens/SignUpScreen";
import { VerifyEmailScreen } from "../account/screens/VerifyEmailScreen";
import { EncryptionSetupScreen } from "../encryption/EncryptionSetupScreen";
import { RecoverScreen } from "../encryption/RecoverScreen";
import { UnlockScreen } from "../encryption/UnlockScreen";
import { OnboardingWorkspaceScreen } from "../workspace/screens/OnboardingWorkspaceScreen";
import { OpenLinkScreen } from "../workspace/screens/OpenLinkScreen";
import { HomeRoute } from "../workbench/HomeRoute";
import { WorkspaceRoute } from "../workbench/WorkspaceRoute";

export function AppRoutes() {
  return (
    <Routes>
      <Route caseSensitive path="/boot" element={<BootScreen />} />
      <Route caseSensitive path="/sign-in" element={<RedirectIfSignedIn><SignInScreen /></RedirectIfSignedIn>} />
      <Route caseSensitive path="/mfa" element={<RedirectIfSignedIn><MfaScreen /></RedirectIfSignedIn>} />
      <Route caseSensitive path="/sign-up" element={<RedirectIfSignedIn><SignUpScreen /></RedirectIfSignedIn>} />
      <Route caseSensitive path="/verify-email" element={<RedirectIfSignedIn><VerifyEmailScreen /></RedirectIfSignedIn>} />
      <Route caseSensitive path="/forgot-password" element={<RedirectIfSignedIn><ForgotPasswordScreen /></RedirectIfSignedIn>} />
      <Route caseSensitive path="/reset-password" element={<RedirectIfSignedIn><ResetPasswordScreen /></RedirectIfSignedIn>} />
      <Route
        caseSensitive
        path="/encryption/setup"
        element={<RequireEncryptionState state="needsSetup"><EncryptionSetupScreen /></RequireEncryptionState>}
      />
      <Route
        caseSensitive
        path="/encryption/unlock"
        element={<RequireEncryptionState state="locked"><UnlockScreen /></RequireEncryptionState>}
      />
      <Route
        caseSensitive
        path="/encryption/recover"
        element={<RequireEncryptionState state="locked"><RecoverScreen /></RequireEncryptionState>}
      />
      <Route caseSensitive path="/home" element={<RequireSignedIn><HomeRoute /></RequireSignedIn>} />
      <Route
        caseSensitive
        path="/onboarding/workspace"
        element={<RequireSignedIn><OnboardingWorkspaceScreen /></RequireSignedIn>}
      />
      <Route caseSensitive path="/w/:workspaceId" element={<RequireSignedIn><WorkspaceRoute /></RequireSignedIn>} />
      <Route caseSensitive path="/open/:workspaceId/:itemId" element={<OpenLinkScreen />} />
      <Route path="*" element={<Navigate to="/boot" replace />} />
    </Routes>
  );
}
