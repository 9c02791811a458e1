import { QueryClient, QueryClientProvider, useQuery } from "@tanstack/react-query";
import { act, renderHook, waitFor } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { networkError } from "../api/api-error";
import { readableEngine } from "../sync/testing/readable-payloads";
import { ScriptedItemsApi } from "../sync/testing/scripted-items-api";
import { queryKeys } from "../workspace/workspace-queries";
import { useMembershipFreshness } from "./use-membership-freshness";

const USER = "0190bbbb-0000-7000-8000-000000000002";
const WORKSPACE = "0190cccc-0000-7000-8000-000000000003";

describe("useMembershipFreshness", () => {
  it("asks again for the role, the members and both kinds of invitation on screen at each pull the server answers, and at none that failed", async () => {
    const api = new ScriptedItemsApi(WORKSPACE);
    const engine = await readableEngine(WORKSPACE, USER, { api });
    // Fresh for ever by the cache's own rules: only the pull can be why they are asked again.
    const cache = new QueryClient({ defaultOptions: { queries: { staleTime: Infinity, retry: false } } });
    const keys = [queryKeys.workspaces(USER), queryKeys.members(WORKSPACE), queryKeys.invites(WORKSPACE), queryKeys.myInvites(USER)];
    const asked = new Map(keys.map((key) => [JSON.stringify(key), 0]));
    const wrapper = ({ children }: { children: ReactNode }) => <QueryClientProvider client={cache}>{children}</QueryClientProvider>;
    renderHook(
      () => {
        for (const queryKey of keys) {
          useQuery({ queryKey, queryFn: async () => asked.set(JSON.stringify(queryKey), asked.get(JSON.stringify(queryKey))! + 1).size });
        }
        useMembershipFreshness(engine, WORKSPACE, USER);
      },
      { wrapper },
    );
    await waitFor(() => expect([...asked.values()]).toEqual([1, 1, 1, 1]));

    await act(() => engine.pull());
    await waitFor(() => expect([...asked.values()]).toEqual([2, 2, 2, 2]));

    api.failPulls(networkError(new TypeError("fetch failed")));
    await act(() => engine.pull());
    expect(engine.getSnapshot().status).toBe("offline");
    expect([...asked.values()]).toEqual([2, 2, 2, 2]);
    engine.dispose();
  });
});
