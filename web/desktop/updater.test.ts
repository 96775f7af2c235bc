import { afterEach, describe, expect, it } from "vitest";
import { check, Update } from "./updater";
import { FakeShell, uninstall } from "./fake-shell.test-helper";

afterEach(uninstall);

const release = {
  rid: 12,
  available: true,
  currentVersion: "0.0.2",
  version: "0.0.3",
  date: "2025-01-02T03:04:05Z",
  body: "Fixes",
  rawJson: { version: "0.0.3", notes: "Fixes" },
};

describe("the updater module", () => {
  it("turns the native answer into an update object, or null", async () => {
    let answer: unknown = release;
    const shell = new FakeShell(() => answer);
    shell.install();
    const update = await check();
    expect(update).toBeInstanceOf(Update);
    expect(update).toMatchObject(release);
    expect(shell.calls).toEqual([{ cmd: "plugin:updater|check", args: {} }]);

    answer = { ...release, body: null, date: null };
    const bare = await check();
    expect(bare?.body).toBeUndefined();
    expect(bare?.date).toBeUndefined();

    answer = null;
    expect(await check()).toBeNull();
  });

  it("installs by its handle and releases it on close", async () => {
    const shell = new FakeShell((cmd) => (cmd === "plugin:updater|check" ? release : null));
    shell.install();
    const update = (await check())!;
    await update.downloadAndInstall();
    await update.close();
    expect(shell.calls.slice(1)).toEqual([
      { cmd: "plugin:updater|download_and_install", args: { rid: 12, onEvent: null } },
      { cmd: "plugin:resources|close", args: { rid: 12 } },
    ]);
  });

  it("passes download progress through a channel and stops listening afterwards", async () => {
    const shell: FakeShell = new FakeShell((cmd, args: any) => {
      if (cmd === "plugin:updater|check") return release;
      const event = `__channel__:${args.onEvent}`;
      shell.emit(event, { event: "Started", data: { contentLength: 10 } });
      shell.emit(event, { event: "Progress", data: { chunkLength: 10 } });
      shell.emit(event, { event: "Finished" });
      return null;
    });
    shell.install();
    const events: unknown[] = [];
    await (await check())!.downloadAndInstall((e) => events.push(e));
    expect(events).toEqual([
      { event: "Started", data: { contentLength: 10 } },
      { event: "Progress", data: { chunkLength: 10 } },
      { event: "Finished" },
    ]);
    expect(shell.listenerCount()).toBe(0);
  });

  it("rejects with the native error text", async () => {
    new FakeShell((cmd) => {
      if (cmd === "plugin:updater|check") return release;
      throw "the update's signature does not match the downloaded file";
    }).install();
    const update = (await check())!;
    await expect(update.downloadAndInstall()).rejects.toBe("the update's signature does not match the downloaded file");
  });
});
