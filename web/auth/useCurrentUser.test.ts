import { beforeEach, describe, expect, it } from "vitest";
import { readCurrentUser } from "./useCurrentUser";

beforeEach(() => localStorage.clear());

describe("readCurrentUser", () => {
  it.each([
    [
      "stored record with language",
      { user: JSON.stringify({ id: "u1", email: "a@b.c", role: "ADMIN", language: "en", twitchUsername: "tw" }) },
      { id: "u1", email: "a@b.c", role: "ADMIN", language: "en", twitchUsername: "tw" },
    ],
    [
      "stored record with empty fields falls back",
      { user: JSON.stringify({ id: "", email: "", twitchAvatarUrl: "" }) },
      { id: "desktop-user", role: "USER", language: "de" },
    ],
    [
      "no record, only a Twitch name",
      { twitch_username: "tw", twitch_avatar_url: "https://x/a.png" },
      { id: "desktop-user", email: expect.stringMatching(/^tw@/), role: "USER", language: "de", twitchUsername: "tw", twitchAvatarUrl: "https://x/a.png" },
    ],
    ["Twitch name with stored e-mail", { twitch_username: "tw", email: "me@x.y" }, { email: "me@x.y" }],
  ])("%s", (_name, storage, expected) => {
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v);
    const user = readCurrentUser()!;
    expect(user).toMatchObject(expected);
    expect(Number.isNaN(Date.parse(user.createdAt))).toBe(false);
  });

  it("a record without e-mail gets the placeholder address and no empty optional fields", () => {
    localStorage.setItem("user", JSON.stringify({ id: "u1", twitchAvatarUrl: "" }));
    const user = readCurrentUser()!;
    expect(user.email).toMatch(/^unknown@/);
    expect("twitchAvatarUrl" in user).toBe(false);
  });

  it.each([["{broken"], ["null"]])("an unreadable record (%s) is removed and the user rebuilt or none", (stored) => {
    localStorage.setItem("user", stored);
    expect(readCurrentUser()).toBeNull();
    expect(localStorage.getItem("user")).toBeNull();
    localStorage.setItem("user", stored);
    localStorage.setItem("twitch_username", "tw");
    expect(readCurrentUser()?.twitchUsername).toBe("tw");
  });
});
