/** What a test device needs to sign in and open one workspace with its key (base64). */
export interface DeviceSignIn {
  origin: string;
  email: string;
  password: string;
  userId: string;
  workspaceId: string;
  workspaceKey: string;
}
