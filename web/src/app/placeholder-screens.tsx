import "./placeholder-screens.css";

// Screens whose features are still to come. Each one holds its route so that the guards and
// redirects around it already work. Only a screen whose page has a fixed test id carries it, so that
// tests written against it keep working once the real screen arrives.
function PlaceholderScreen({ title, testId }: { title: string; testId?: string }) {
  return (
    <main className="vn-placeholder-screen" data-testid={testId}>
      <h1>{title}</h1>
    </main>
  );
}

export const SignInScreen = () => <PlaceholderScreen title="Sign in" />;
export const MfaScreen = () => <PlaceholderScreen title="Two-step verification" />;
export const SignUpScreen = () => <PlaceholderScreen title="Create your account" />;
export const VerifyEmailScreen = () => <PlaceholderScreen title="Verify your email" />;
export const ForgotPasswordScreen = () => <PlaceholderScreen title="Reset your password" />;
export const ResetPasswordScreen = () => <PlaceholderScreen title="Choose a new password" />;
export const EncryptionSetupScreen = () => <PlaceholderScreen title="Set up encryption" testId="encryption-setup" />;
export const UnlockScreen = () => <PlaceholderScreen title="Unlock your workspaces" testId="encryption-unlock" />;
export const RecoverScreen = () => <PlaceholderScreen title="Recover your keys" testId="encryption-recover" />;
export const HomeRedirect = () => <PlaceholderScreen title="Home" />;
export const OnboardingWorkspaceScreen = () => <PlaceholderScreen title="Create a workspace" />;
export const WorkspaceRoute = () => <PlaceholderScreen title="Workspace" />;
export const OpenLinkScreen = () => <PlaceholderScreen title="Opening the link" />;
