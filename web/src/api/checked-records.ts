// The records the page checks what it reads against: the server's replies, and the copies of them it
// keeps. This module and the schema library behind it load with the first exchange or cached read
// (see load-checked-records), not with the page: the first screen checks nothing.
import { UserDto, WorkspaceDto } from "@velorn/shared";
import { z } from "zod";

export {
  AccessTokenResponse,
  ApiErrorBody,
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
  UserKeyRecordDto,
  UsernameAvailabilityResponse,
  WebHandoffResponse,
  WorkspaceKeysResponse,
  WorkspaceListResponse,
} from "@velorn/shared";
export { UserDto, WorkspaceDto };

export const WorkspaceList = z.array(WorkspaceDto);
export const CachedText = z.string();
