import type { ApiClient } from "../api/api-client";

export type SyncApi = Pick<ApiClient, "items">;
