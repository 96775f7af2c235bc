import { beforeEach, describe, expect, it, vi } from "vitest";

const api = vi.hoisted(() => ({ authApi: { getCurrentUser: vi.fn() } }));
vi.mock("../api/endpoints", () => api);

import { clearSessionExpiry, noteRequestFailure, useSessionExpiry } from "./sessionExpiry";

const httpError = (status: number) => Object.assign(new Error(`HTTP ${status}`), { response: { status, data: "" } });
const networkError = () => Object.assign(new Error("Network Error: down"), { response: undefined });

beforeEach(() => {
  clearSessionExpiry();
  api.authApi.getCurrentUser.mockReset();
});

describe("noteRequestFailure", () => {
  it.each([
    ["the user request is refused too", httpError(401), true],
    ["the user request succeeds (the 401 was about one record)", null, false],
    ["the user request fails otherwise", networkError(), false],
  ])("a 401 asks the session's user request: expired when %s", async (_case, meAnswer, expired) => {
    if (meAnswer) api.authApi.getCurrentUser.mockRejectedValue(meAnswer);
    else api.authApi.getCurrentUser.mockResolvedValue({ data: { user: { id: "u" } } });
    await noteRequestFailure(httpError(401));
    expect(api.authApi.getCurrentUser).toHaveBeenCalledTimes(1);
    expect(useSessionExpiry.getState().expired).toBe(expired);
  });

  it.each([httpError(403), httpError(500), networkError(), new Error("plain")])("%s is no reason to ask", async (error) => {
    await noteRequestFailure(error);
    expect(api.authApi.getCurrentUser).not.toHaveBeenCalled();
    expect(useSessionExpiry.getState().expired).toBe(false);
  });

  it("many 401s at once ask once; once expired, nobody asks again", async () => {
    api.authApi.getCurrentUser.mockRejectedValue(httpError(401));
    await Promise.all([noteRequestFailure(httpError(401)), noteRequestFailure(httpError(401)), noteRequestFailure(httpError(401))]);
    expect(api.authApi.getCurrentUser).toHaveBeenCalledTimes(1);
    await noteRequestFailure(httpError(401));
    expect(api.authApi.getCurrentUser).toHaveBeenCalledTimes(1);
  });
});
