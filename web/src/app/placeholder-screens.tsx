import "./placeholder-screens.css";

// Screens whose features are still to come. Each one holds its route so that the guards and
// redirects around it already work.
function PlaceholderScreen({ title, testId }: { title: string; testId: string }) {
  return (
    <main className="vn-placeholder-screen" data-testid={testId}>
      <h1>{title}</h1>
    </main>
  );
}

export const SignInScreen = () => <PlaceholderScreen title="Sign in" testId="sign-in-screen" />;
export const MfaScreen = () => <PlaceholderScreen title="Two-step verification" testId="mfa-screen" />;
export const SignUpScreen = () => <PlaceholderScreen title="Create your account" testId="sign-up-screen" />;
export const VerifyEmailScreen = () => <PlaceholderScreen title="Verify your email" testId="verify-email-screen" />;
export const ForgotPasswordScreen = () => <PlaceholderScreen title="Reset your password" testId="forgot-password-screen" />;
export const ResetPasswordScreen = () => <PlaceholderScreen title="Choose a new password" testId="reset-password-screen" />;
export const EncryptionSetupScreen = () => <PlaceholderScreen title="Set up encryption" testId="encryption-setup-screen" />;
export const UnlockScreen = () => <PlaceholderScreen title="Unlock your workspaces" testId="unlock-screen" />;
export const RecoverScreen = () => <PlaceholderScreen title="Recover your keys" testId="recover-screen" />;
export const HomeRedirect = () => <PlaceholderScreen title="Home" testId="home-screen" />;
export const OnboardingWorkspaceScreen = () => <PlaceholderScreen title="Create a workspace" testId="onboarding-workspace-screen" />;
export const WorkspaceRoute = () => <PlaceholderScreen title="Workspace" testId="workspace-screen" />;
export const OpenLinkScreen = () => <PlaceholderScreen title="Opening the link" testId="open-link-screen" />;
