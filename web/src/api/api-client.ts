import {
  AccessTokenResponse,
  AppCodeResponse,
  ChangeEmailResponse,
  DeviceListResponse,
  FavouriteListResponse,
  InviteDto,
  InviteListResponse,
  ItemBatchResponse,
  ItemChangesResponse,
  LoginResponse,
  MemberDto,
  MemberListResponse,
  MyInviteListResponse,
  OtpCooldownResponse,
  PasskeyDto,
  PasskeyListResponse,
  PasskeyOptionsResponse,
  RecoveryCodesResponse,
  RefreshResponse,
  SessionListResponse,
  SignInResponse,
  SignupResponse,
  TotpSetupResponse,
  UserDto,
  UserKeyRecordDto,
  UsernameAvailabilityResponse,
  WebHandoffResponse,
  WorkspaceDto,
  WorkspaceKeysResponse,
  WorkspaceListResponse,
  type AppCodeRequest,
  type AuthTokens,
  type ChangeEmailRequest,
  type ChangePasswordRequest,
  type CreateInviteRequest,
  type CreateWorkspaceRequest,
  type DeleteAccountRequest,
  type ForgotPasswordRequest,
  type GrantKeysRequest,
  type InvitableRole,
  type ItemOp,
  type LoginRequest,
  type MfaVerifyRequest,
  type OAuthStartQuery,
  type PasskeyLoginVerifyRequest,
  type PasskeyRegisterVerifyRequest,
  type RefreshRequest,
  type ResendOtpRequest,
  type ResetPasswordRequest,
  type SetUpKeysRequest,
  type SignupRequest,
  type TokenExchangeRequest,
  type UpdateMeRequest,
  type UpdatePassphraseRequest,
  type UpdateRecoveryRequest,
  type UpdateWorkspaceRequest,
  type VerifySignupRequest,
} from "@velorn/shared";
import type { z } from "zod";
import { createApiTransport, readEmptyReply, readJsonReply, type SendOptions, type TransportOptions } from "./api-transport";

export type ApiClientOptions = TransportOptions;

export const ITEM_PAGE_LIMIT = 500;

/** Every exchange with the server; replies are checked against their records before they are used. */
export function createApiClient(options: ApiClientOptions) {
  const transport = createApiTransport(options);

  // Open operations carry no access token and never refresh; all others do both.
  const open = {
    json: async <S extends z.ZodType>(schema: S, path: string, send?: SendOptions) =>
      readJsonReply(await transport.rawSend(path, send), schema),
    empty: async (path: string, send?: SendOptions) => readEmptyReply(await transport.rawSend(path, send)),
  };
  const authed = {
    json: async <S extends z.ZodType>(schema: S, path: string, send?: SendOptions) =>
      readJsonReply(await transport.authedSend(path, send), schema),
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
      signup: (request: SignupRequest) => open.json(SignupResponse, "/v1/auth/signup", post(request)),
      usernameAvailable: (username: string) =>
        open.json(UsernameAvailabilityResponse, "/v1/auth/username-available", { query: { username } }),
      verifySignup: (request: VerifySignupRequest) => open.json(SignInResponse, "/v1/auth/signup/verify", post(request)),
      resendOtp: (request: ResendOtpRequest) => open.json(OtpCooldownResponse, "/v1/auth/otp/resend", post(request)),
      login: (request: LoginRequest) => open.json(LoginResponse, "/v1/auth/login", post(request)),
      refresh: (request: RefreshRequest) => open.json(RefreshResponse, "/v1/auth/refresh", post(request)),
      logout: () => authed.empty("/v1/auth/logout", post()),
      forgotPassword: (request: ForgotPasswordRequest) =>
        open.json(OtpCooldownResponse, "/v1/auth/password/forgot", post(request)),
      resetPassword: (request: ResetPasswordRequest) => open.empty("/v1/auth/password/reset", post(request)),
      oauthStartUrl: (provider: string, query: OAuthStartQuery): string => {
        const pairs = Object.entries(query).map(([key, value]) => `${encodeURIComponent(key)}=${encodeURIComponent(value)}`);
        return `${new URL(`/v1/auth/oauth/${provider}/start`, options.baseUrl).toString()}?${pairs.join("&")}`;
      },
      token: (request: TokenExchangeRequest) => open.json(SignInResponse, "/v1/auth/token", post(request)),
      appCode: (request: AppCodeRequest) => authed.json(AppCodeResponse, "/v1/auth/app-code", post(request)),
      webHandoff: () => authed.json(WebHandoffResponse, "/v1/auth/web-handoff", post()),
      webHandoffExchange: (code: string) =>
        open.json(AccessTokenResponse, "/v1/auth/web-handoff/exchange", post({ code })),
      mfaVerify: (request: MfaVerifyRequest) => open.json(SignInResponse, "/v1/auth/mfa/verify", post(request)),
      mfaEmailSend: (mfaToken: string) => open.json(OtpCooldownResponse, "/v1/auth/mfa/email/send", post({ mfaToken })),
      passkeyLoginOptions: (email?: string) =>
        open.json(PasskeyOptionsResponse, "/v1/auth/passkeys/login/options", post(email === undefined ? {} : { email })),
      passkeyLoginVerify: (request: PasskeyLoginVerifyRequest) =>
        open.json(SignInResponse, "/v1/auth/passkeys/login/verify", post(request)),
    },

    me: {
      get: () => authed.json(UserDto, "/v1/me"),
      update: (request: UpdateMeRequest) => authed.json(UserDto, "/v1/me", patch(request)),
      totpSetup: () => authed.json(TotpSetupResponse, "/v1/me/mfa/totp/setup", post()),
      totpEnable: (code: string) => authed.json(RecoveryCodesResponse, "/v1/me/mfa/totp/enable", post({ code })),
      totpDisable: (code: string) => authed.empty("/v1/me/mfa/totp/disable", post({ code })),
      regenerateRecoveryCodes: (code: string) =>
        authed.json(RecoveryCodesResponse, "/v1/me/mfa/recovery-codes", post({ code })),
      passkeys: {
        list: () => authed.json(PasskeyListResponse, "/v1/me/passkeys"),
        registerOptions: () => authed.json(PasskeyOptionsResponse, "/v1/me/passkeys/register/options", post()),
        registerVerify: (request: PasskeyRegisterVerifyRequest) =>
          authed.json(PasskeyDto, "/v1/me/passkeys/register/verify", post(request)),
        rename: (id: string, name: string) => authed.json(PasskeyDto, `/v1/me/passkeys/${id}`, patch({ name })),
        remove: (id: string) => authed.empty(`/v1/me/passkeys/${id}`, remove),
      },
      sessions: {
        list: () => authed.json(SessionListResponse, "/v1/me/sessions"),
        revoke: (id: string) => authed.empty(`/v1/me/sessions/${id}`, remove),
        revokeOthers: () => authed.empty("/v1/me/sessions/revoke-others", post()),
      },
      devices: {
        list: () => authed.json(DeviceListResponse, "/v1/me/devices"),
        revoke: (id: string) => authed.empty(`/v1/me/devices/${encodeURIComponent(id)}`, remove),
      },
      changePassword: (request: ChangePasswordRequest) => authed.empty("/v1/me/password", post(request)),
      changeEmail: (request: ChangeEmailRequest) => authed.json(ChangeEmailResponse, "/v1/me/email/change", post(request)),
      verifyEmailChange: (code: string) => authed.json(UserDto, "/v1/me/email/verify", post({ code })),
      sendDeleteCode: () => authed.empty("/v1/me/delete/code", post()),
      deleteAccount: (request: DeleteAccountRequest) => authed.empty("/v1/me", { method: "DELETE", body: request }),
    },

    keys: {
      getMine: () => authed.json(UserKeyRecordDto, "/v1/keys/me"),
      setUp: (request: SetUpKeysRequest) => authed.json(UserKeyRecordDto, "/v1/keys/me", post(request)),
      updatePassphrase: (request: UpdatePassphraseRequest) => authed.empty("/v1/keys/me/passphrase", put(request)),
      updateRecovery: (request: UpdateRecoveryRequest) => authed.empty("/v1/keys/me/recovery", put(request)),
    },

    workspaceKeys: {
      getMine: (workspaceId: string) => authed.json(WorkspaceKeysResponse, `/v1/workspaces/${workspaceId}/keys/me`),
      grant: (workspaceId: string, body: GrantKeysRequest) => authed.empty(`/v1/workspaces/${workspaceId}/keys`, post(body)),
    },

    workspaces: {
      list: () => authed.json(WorkspaceListResponse, "/v1/workspaces"),
      create: (request: CreateWorkspaceRequest) => authed.json(WorkspaceDto, "/v1/workspaces", post(request)),
      get: (id: string) => authed.json(WorkspaceDto, `/v1/workspaces/${id}`),
      update: (id: string, body: UpdateWorkspaceRequest) => authed.json(WorkspaceDto, `/v1/workspaces/${id}`, patch(body)),
      delete: (id: string) => authed.empty(`/v1/workspaces/${id}`, remove),
      transferOwnership: (id: string, userId: string) =>
        authed.empty(`/v1/workspaces/${id}/transfer-ownership`, post({ userId })),
    },

    members: {
      list: (workspaceId: string) => authed.json(MemberListResponse, `/v1/workspaces/${workspaceId}/members`),
      updateRole: (workspaceId: string, userId: string, role: InvitableRole) =>
        authed.json(MemberDto, `/v1/workspaces/${workspaceId}/members/${userId}`, patch({ role })),
      remove: (workspaceId: string, userId: string) => authed.empty(`/v1/workspaces/${workspaceId}/members/${userId}`, remove),
    },

    invites: {
      listForWorkspace: (workspaceId: string) => authed.json(InviteListResponse, `/v1/workspaces/${workspaceId}/invites`),
      create: (workspaceId: string, body: CreateInviteRequest) =>
        authed.json(InviteDto, `/v1/workspaces/${workspaceId}/invites`, post(body)),
      revoke: (workspaceId: string, inviteId: string) =>
        authed.empty(`/v1/workspaces/${workspaceId}/invites/${inviteId}`, remove),
      listMine: () => authed.json(MyInviteListResponse, "/v1/invites"),
      accept: (id: string) => authed.json(WorkspaceDto, `/v1/invites/${id}/accept`, post()),
      decline: (id: string) => authed.empty(`/v1/invites/${id}/decline`, post()),
    },

    items: {
      changes: (workspaceId: string, since: number, limit = ITEM_PAGE_LIMIT) =>
        authed.json(ItemChangesResponse, `/v1/workspaces/${workspaceId}/items`, { query: { since, limit } }),
      batch: (workspaceId: string, ops: ItemOp[]) =>
        authed.json(ItemBatchResponse, `/v1/workspaces/${workspaceId}/items/batch`, post({ ops })),
    },

    favourites: {
      list: (workspaceId?: string) =>
        authed.json(FavouriteListResponse, "/v1/favourites", workspaceId === undefined ? {} : { query: { workspaceId } }),
      add: (itemId: string) => authed.empty(`/v1/favourites/${itemId}`, put()),
      remove: (itemId: string) => authed.empty(`/v1/favourites/${itemId}`, remove),
    },
  };
}

export type ApiClient = ReturnType<typeof createApiClient>;
