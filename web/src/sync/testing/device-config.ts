import { createInstallation, type Installation, type RunningServer } from "../../test/dev-server";

/** What a test device needs to sign in and open one workspace with its key (base64). */
export interface DeviceSignIn {
  origin: string;
  email: string;
  password: string;
  userId: string;
  workspaceId: string;
  workspaceKey: string;
}

/** A fresh installation of the app on the device, signed in with the password. */
export async function signInDevice(config: DeviceSignIn): Promise<Installation> {
  const app = createInstallation({ origin: config.origin } as RunningServer);
  const signedIn = await app.api.auth.login({ email: config.email, password: config.password, device: await app.device() });
  if (!("tokens" in signedIn)) throw new Error("sign-in asked for a second factor");
  await app.tokens.setTokens(signedIn.tokens);
  return app;
}
