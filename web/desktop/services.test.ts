import { afterEach, describe, expect, it } from "vitest";
import * as commands from "./commands";
import { invoke, isDesktop } from "./core";
import { open } from "./opener";
import { FakeShell, uninstall } from "./fake-shell.test-helper";

afterEach(uninstall);

describe("desktop test and command calls", () => {
  it("tells the desktop by the injected object and rejects calls outside it", async () => {
    expect(isDesktop()).toBe(false);
    await expect(invoke("get_config")).rejects.toThrow("not running inside the desktop app");
    new FakeShell(() => null).install();
    expect(isDesktop()).toBe(true);
  });

  it("opens addresses through the shell opener", async () => {
    const shell = new FakeShell(() => null);
    shell.install();
    await open("https://api.brevalon.app/api/twitch/auth?desktop=true&session_id=abc");
    expect(shell.calls).toEqual([
      { cmd: "plugin:shell|open", args: { url: "https://api.brevalon.app/api/twitch/auth?desktop=true&session_id=abc" } },
    ]);
  });

  it("calls the seventeen commands with their argument keys", async () => {
    const shell = new FakeShell(() => null);
    shell.install();
    const session = {
      playing_id: null,
      audio_current_time: 1.5,
      queue: [],
      queue_index: 0,
      volume: 1,
      is_muted: false,
      is_playing_state: false,
      repeat_mode: "off",
      shuffle: false,
      timestamp: 1,
    };
    const settings = { resume_playback_on_startup: true, auto_play_on_resume: false, restore_queue_on_startup: true };
    await Promise.all([
      commands.getConfig(),
      commands.setConfig({ obs_port: 4455 }),
      commands.getToken(),
      commands.storeToken("tok"),
      commands.clearToken(),
      commands.loadAudioSession(),
      commands.storeAudioSession(session),
      commands.loadPlayerSettings(),
      commands.storePlayerSettings(settings),
      commands.getServerStatus(),
      commands.startServer(),
      commands.stopServer(),
      commands.getObsStatus(),
      commands.connectObs({ host: "localhost", port: 4455, password: "" }),
      commands.disconnectObs(),
      commands.getObsScenes(),
      commands.setObsScene("Live"),
    ]);
    expect(shell.calls).toEqual([
      { cmd: "get_config", args: {} },
      { cmd: "set_config", args: { payload: { obs_port: 4455 } } },
      { cmd: "get_token", args: {} },
      { cmd: "store_token", args: { token: "tok" } },
      { cmd: "clear_token", args: {} },
      { cmd: "load_audio_session", args: {} },
      { cmd: "store_audio_session", args: { payload: session } },
      { cmd: "load_player_settings", args: {} },
      { cmd: "store_player_settings", args: { payload: settings } },
      { cmd: "get_server_status", args: {} },
      { cmd: "start_server", args: {} },
      { cmd: "stop_server", args: {} },
      { cmd: "get_obs_status", args: {} },
      { cmd: "connect_obs", args: { payload: { host: "localhost", port: 4455, password: "" } } },
      { cmd: "disconnect_obs", args: {} },
      { cmd: "get_obs_scenes", args: {} },
      { cmd: "set_obs_scene", args: { sceneName: "Live" } },
    ]);
  });
});
