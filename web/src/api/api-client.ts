import type {
  AppCodeRequest,
  AuthTokens,
  ChangeEmailRequest,
  ChangePasswordRequest,
  CreateInviteRequest,
  CreateWorkspaceRequest,
  DeleteAccountRequest,
  ForgotPasswordRequest,
  GrantKeysRequest,
  InvitableRole,
  ItemOp,
  LoginRequest,
  MfaVerifyRequest,
  OAuthStartQuery,
  PasskeyLoginVerifyRequest,
  PasskeyRegisterVerifyRequest,
  RefreshRequest,
  ResendOtpRequest,
  ResetPasswordRequest,
  SetUpKeysRequest,
  SignupRequest,
  TokenExchangeRequest,
  UpdateMeRequest,
  UpdatePassphraseRequest,
  UpdateRecoveryRequest,
  UpdateWorkspaceRequest,
  VerifySignupRequest,
} from "@velorn/shared";
import type { z } from "zod";
import { checkedRecords, createApiTransport, readEmptyReply, readJsonReply, type SendOptions, type TransportOptions } from "./api-transport";
import type { CheckedRecords } from "./load-checked-records";

export type ApiClientOptions = TransportOptions;

export const ITEM_PAGE_LIMIT = 500;

/** Every exchange with the server; replies are checked against their records before they are used. */
export function createApiClient(options: ApiClientOptions) {
  const transport = createApiTransport(options);

  // Open operations carry no access token and never refresh; all others do both.
  // A reply's record is picked from the checked records, which load before the first exchange.
  type PickRecord<S> = (records: CheckedRecords) => S;
  const open = {
    json: async <S extends z.ZodType>(pick: PickRecord<S>, path: string, send?: SendOptions) => {
      const schema = pick(await checkedRecords());
      return readJsonReply(await transport.rawSend(path, send), schema);
    },
    empty: async (path: string, send?: SendOptions) => readEmptyReply(await transport.rawSend(path, send)),
  };
  const authed = {
    json: async <S extends z.ZodType>(pick: PickRecord<S>, path: string, send?: SendOptions) => {
      const schema = pick(await checkedRecords());
      return readJsonReply(await transport.authedSend(path, send), schema);
    },
    empty: async (path: string, send?: SendOptions) => readEmptyReply(await transport.authedSend(path, send)),
  };
  const post = (body?: unknown): SendOptions => ({ method: "POST", body });
  const patch = (body: unknown): SendOptions => ({ method: "PATCH", body });
  const put = (body?: unknown): SendOptions => ({ method: "PUT", body });
  const remove: SendOptions = { method: "DELETE" };

  return {
    /** The single-flight renewal, for the session's start and its return from offline. */
    refreshTokens: (): Promise<AuthTokens> => transport.refreshTokens(),

    auth: {
      signup: (request: SignupRequest) => open.json((records) => records.SignupResponse, "/v1/auth/signup", post(request)),
      usernameAvailable: (username: string) =>
        open.json((records) => records.UsernameAvailabilityResponse, "/v1/auth/username-available", { query: { username } }),
      verifySignup: (request: VerifySignupRequest) => open.json((records) => records.SignInResponse, "/v1/auth/signup/verify", post(request)),
      resendOtp: (request: ResendOtpRequest) => open.json((records) => records.OtpCooldownResponse, "/v1/auth/otp/resend", post(request)),
      login: (request: LoginRequest) => open.json((records) => records.LoginResponse, "/v1/auth/login", post(request)),
      refresh: (request: RefreshRequest) => open.json((records) => records.RefreshResponse, "/v1/auth/refresh", post(request)),
      logout: () => authed.empty("/v1/auth/logout", post()),
      forgotPassword: (request: ForgotPasswordRequest) =>
        open.json((records) => records.OtpCooldownResponse, "/v1/auth/password/forgot", post(request)),
      resetPassword: (request: ResetPasswordRequest) => open.empty("/v1/auth/password/reset", post(request)),
      oauthStartUrl: (provider: string, query: OAuthStartQuery): string => {
        const pairs = Object.entries(query).map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(value)}`);
        return `${new URL(`/v1/auth/oauth/${provider}/start`, options.baseUrl).toString()}?${pairs.join("&")}`;
      },
      token: (request: TokenExchangeRequest) => open.json((records) => records.SignInResponse, "/v1/auth/token", post(request)),
      appCode: (request: AppCodeRequest) => authed.json((records) => records.AppCodeResponse, "/v1/auth/app-code", post(request)),
      webHandoff: () => authed.json((records) => records.WebHandoffResponse, "/v1/auth/web-handoff", post()),
      webHandoffExchange: (code: string) =>
        open.json((records) => records.AccessTokenResponse, "/v1/auth/web-handoff/exchange", post({ code })),
      mfaVerify: (request: MfaVerifyRequest) => open.json((records) => records.SignInResponse, "/v1/auth/mfa/verify", post(request)),
      mfaEmailSend: (mfaToken: string) => open.json((records) => records.OtpCooldownResponse, "/v1/auth/mfa/email/send", post({ mfaToken })),
      passkeyLoginOptions: (email?: string) =>
        open.json((records) => records.PasskeyOptionsResponse, "/v1/auth/passkeys/login/options", post(email === undefined ? {} : { email })),
      passkeyLoginVerify: (request: PasskeyLoginVerifyRequest) =>
        open.json((records) => records.SignInResponse, "/v1/auth/passkeys/login/verify", post(request)),
    },

    me: {
      get: () => authed.json((records) => records.UserDto, "/v1/me"),
      update: (request: UpdateMeRequest) => authed.json((records) => records.UserDto, "/v1/me", patch(request)),
      totpSetup: () => authed.json((records) => records.TotpSetupResponse, "/v1/me/mfa/totp/setup", post()),
      totpEnable: (code: string) => authed.json((records) => records.RecoveryCodesResponse, "/v1/me/mfa/totp/enable", post({ code })),
      totpDisable: (code: string) => authed.empty("/v1/me/mfa/totp/disable", post({ code })),
      regenerateRecoveryCodes: (code: string) =>
        authed.json((records) => records.RecoveryCodesResponse, "/v1/me/mfa/recovery-codes", post({ code })),
      passkeys: {
        list: () => authed.json((records) => records.PasskeyListResponse, "/v1/me/passkeys"),
        registerOptions: () => authed.json((records) => records.PasskeyOptionsResponse, "/v1/me/passkeys/register/options", post()),
        registerVerify: (request: PasskeyRegisterVerifyRequest) =>
          authed.json((records) => records.PasskeyDto, "/v1/me/passkeys/register/verify", post(request)),
        rename: (id: string, name: string) => authed.json((records) => records.PasskeyDto, `/v1/me/passkeys/${id}`, patch({ name })),
        remove: (id: string) => authed.empty(`/v1/me/passkeys/${id}`, remove),
      },
      sessions: {
        list: () => authed.json((records) => records.SessionListResponse, "/v1/me/sessions"),
        revoke: (id: string) => authed.empty(`/v1/me/sessions/${id}`, remove),
        revokeOthers: () => authed.empty("/v1/me/sessions/revoke-others", post()),
      },
      devices: {
        list: () => authed.json((records) => records.DeviceListResponse, "/v1/me/devices"),
        revoke: (id: string) => authed.empty(`/v1/me/devices/${encodeURIComponent(id)}`, remove),
      },
      changePassword: (request: ChangePasswordRequest) => authed.empty("/v1/me/password", post(request)),
      changeEmail: (request: ChangeEmailRequest) => authed.json((records) => records.ChangeEmailResponse, "/v1/me/email/change", post(request)),
      verifyEmailChange: (code: string) => authed.json((records) => records.UserDto, "/v1/me/email/verify", post({ code })),
      sendDeleteCode: () => authed.empty("/v1/me/delete/code", post()),
      deleteAccount: (request: DeleteAccountRequest) => authed.empty("/v1/me", { method: "DELETE", body: request }),
    },

    keys: {
      getMine: () => authed.json((records) => records.UserKeyRecordDto, "/v1/keys/me"),
      setUp: (request: SetUpKeysRequest) => authed.json((records) => records.UserKeyRecordDto, "/v1/keys/me", post(request)),
      updatePassphrase: (request: UpdatePassphraseRequest) => authed.empty("/v1/keys/me/passphrase", put(request)),
      updateRecovery: (request: UpdateRecoveryRequest) => authed.empty("/v1/keys/me/recovery", put(request)),
    },

    workspaceKeys: {
      getMine: (workspaceId: string) => authed.json((records) => records.WorkspaceKeysResponse, `/v1/workspaces/${workspaceId}/keys/me`),
      grant: (workspaceId: string, body: GrantKeysRequest) => authed.empty(`/v1/workspaces/${workspaceId}/keys`, post(body)),
    },

    workspaces: {
      list: () => authed.json((records) => records.WorkspaceListResponse, "/v1/workspaces"),
      create: (request: CreateWorkspaceRequest) => authed.json((records) => records.WorkspaceDto, "/v1/workspaces", post(request)),
      get: (id: string) => authed.json((records) => records.WorkspaceDto, `/v1/workspaces/${id}`),
      update: (id: string, body: UpdateWorkspaceRequest) => authed.json((records) => records.WorkspaceDto, `/v1/workspaces/${id}`, patch(body)),
      delete: (id: string) => authed.empty(`/v1/workspaces/${id}`, remove),
      transferOwnership: (id: string, userId: string) =>
        authed.empty(`/v1/workspaces/${id}/transfer-ownership`, post({ userId })),
    },

    members: {
      list: (workspaceId: string) => authed.json((records) => records.MemberListResponse, `/v1/workspaces/${workspaceId}/members`),
      updateRole: (workspaceId: string, userId: string, role: InvitableRole) =>
        authed.json((records) => records.MemberDto, `/v1/workspaces/${workspaceId}/members/${userId}`, patch({ role })),
      remove: (workspaceId: string, userId: string) => authed.empty(`/v1/workspaces/${workspaceId}/members/${userId}`, remove),
    },

    invites: {
      listForWorkspace: (workspaceId: string) => authed.json((records) => records.InviteListResponse, `/v1/workspaces/${workspaceId}/invites`),
      create: (workspaceId: string, body: CreateInviteRequest) =>
        authed.json((records) => records.InviteDto, `/v1/workspaces/${workspaceId}/invites`, post(body)),
      revoke: (workspaceId: string, inviteId: string) =>
        authed.empty(`/v1/workspaces/${workspaceId}/invites/${inviteId}`, remove),
      listMine: () => authed.json((records) => records.MyInviteListResponse, "/v1/invites"),
      accept: (id: string) => authed.json((records) => records.WorkspaceDto, `/v1/invites/${id}/accept`, post()),
      decline: (id: string) => authed.empty(`/v1/invites/${id}/decline`, post()),
    },

    items: {
      changes: (workspaceId: string, since: number, limit = ITEM_PAGE_LIMIT) =>
        authed.json((records) => records.ItemChangesResponse, `/v1/workspaces/${workspaceId}/items`, { query: { since, limit } }),
      batch: (workspaceId: string, ops: ItemOp[]) =>
        authed.json((records) => records.ItemBatchResponse, `/v1/workspaces/${workspaceId}/items/batch`, post({ ops })),
    },

    favourites: {
      list: (workspaceId?: string) =>
        authed.json((records) => records.FavouriteListResponse, "/v1/favourites", workspaceId === undefined ? {} : { query: { workspaceId } }),
      add: (itemId: string) => authed.empty(`/v1/favourites/${itemId}`, put()),
      remove: (itemId: string) => authed.empty(`/v1/favourites/${itemId}`, remove),
    },
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;
