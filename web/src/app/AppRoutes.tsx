import { Suspense } from "react";
import { Navigate, Route, Routes } from "react-router-dom";
import { BootScreen } from "../account/BootScreen";
import { SignInScreen } from "../account/screens/SignInScreen";
import { Spinner } from "../design/Spinner";
import { RedirectIfSignedIn, RequireEncryptionState, RequireSignedIn } from "./guards";
import { lazyScreen } from "./lazy-screen";

// The boot screen is where every start lands and sign-in where most go on to, so both come with the
// page: sign-in's code loaded on its own would be taken only after the first render, and the window's
// first frame would show the boot screen instead. The other screens load when opened.
const ForgotPasswordScreen = lazyScreen(() => import("../account/screens/ForgotPasswordScreen"), "ForgotPasswordScreen");
const MfaScreen = lazyScreen(() => import("../account/screens/MfaScreen"), "MfaScreen");
const ResetPasswordScreen = lazyScreen(() => import("../account/screens/ResetPasswordScreen"), "ResetPasswordScreen");
const SignUpScreen = lazyScreen(() => import("../account/screens/SignUpScreen"), "SignUpScreen");
const VerifyEmailScreen = lazyScreen(() => import("../account/screens/VerifyEmailScreen"), "VerifyEmailScreen");
const EncryptionSetupScreen = lazyScreen(() => import("../encryption/EncryptionSetupScreen"), "EncryptionSetupScreen");
const RecoverScreen = lazyScreen(() => import("../encryption/RecoverScreen"), "RecoverScreen");
const UnlockScreen = lazyScreen(() => import("../encryption/UnlockScreen"), "UnlockScreen");
const OnboardingWorkspaceScreen = lazyScreen(
  () => import("../workspace/screens/OnboardingWorkspaceScreen"),
  "OnboardingWorkspaceScreen",
);
const OpenLinkScreen = lazyScreen(() => import("../workspace/screens/OpenLinkScreen"), "OpenLinkScreen");
const HomeRoute = lazyScreen(() => import("../workbench/HomeRoute"), "HomeRoute");
const WorkspaceRoute = lazyScreen(() => import("../workbench/WorkspaceRoute"), "WorkspaceRoute");

/** Shown while a screen's code loads; it looks like the boot screen the user has just seen. */
function ScreenLoading() {
  return (
    <main className="vn-boot-screen" data-testid="screen-loading">
      <Spinner size={24} />
    </main>
  );
}

export function AppRoutes() {
  return (
    <Suspense fallback={<ScreenLoading />}>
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
    </Suspense>
  );
}
