// In-memory data of the development backend, seeded with a little sample data.
import { randomBytes, randomUUID } from "node:crypto";
import { copyFileSync, mkdtempSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const logoPath = fileURLToPath(new URL("../web/assets/brevalon-logo.png", import.meta.url));

export const newId = (prefix) => `${prefix}_${randomUUID().replace(/-/g, "").slice(0, 16)}`;
export const newToken = () => randomBytes(32).toString("base64url");
const now = () => new Date().toISOString();

/** A mono 16-bit WAV tone, so the player has something real to play (the tests upload them too). */
export function toneWav(seconds, frequency = 330, rate = 22050) {
  const samples = Math.floor(seconds * rate);
  const buf = Buffer.alloc(44 + samples * 2);
  buf.write("RIFF", 0);
  buf.writeUInt32LE(36 + samples * 2, 4);
  buf.write("WAVEfmt ", 8);
  buf.writeUInt32LE(16, 16);
  buf.writeUInt16LE(1, 20);
  buf.writeUInt16LE(1, 22);
  buf.writeUInt32LE(rate, 24);
  buf.writeUInt32LE(rate * 2, 28);
  buf.writeUInt16LE(2, 32);
  buf.writeUInt16LE(16, 34);
  buf.write("data", 36);
  buf.writeUInt32LE(samples * 2, 40);
  for (let i = 0; i < samples; i++) {
    const envelope = Math.min(1, i / 2000, (samples - i) / 2000);
    buf.writeInt16LE(Math.round(Math.sin((2 * Math.PI * frequency * i) / rate) * 8000 * envelope), 44 + i * 2);
  }
  return buf;
}

export function waveformOf(seed) {
  let x = seed;
  return Array.from({ length: 64 }, () => {
    x = (x * 9301 + 49297) % 233280;
    return Math.round(15 + (x / 233280) * 85);
  });
}

function textElement(id, content, x, y, z) {
  return {
    id, type: "text", name: `Text ${z + 1}`, x, y, width: 600, height: 120, zIndex: z, rotation: 0, opacity: 100,
    style: "", content, fontFamily: "Inter, Arial, sans-serif", fontSize: 48, color: "#ffffff",
  };
}

function shapeElement(id, x, y, z) {
  return {
    id, type: "shape", name: `Shape ${z + 1}`, x, y, width: 400, height: 80, zIndex: z, rotation: 0, opacity: 100,
    style: "", backgroundColor: "#ff6b6b", useGradient: true, gradientStart: "#1abc9c", gradientEnd: "#2bcdee",
    gradientAngle: 45, borderRadius: 8,
  };
}

export class Store {
  constructor() {
    this.dir = mkdtempSync(join(tmpdir(), "brevalon-devbackend-"));
    this.reset();
  }

  close() {
    rmSync(this.dir, { recursive: true, force: true });
  }

  reset() {
    this.releaseManifest = "latest.json";
    const created = "2024-05-01T10:00:00.000Z";
    this.users = new Map();
    this.tokens = new Map(); // token -> user id
    this.loginSessions = new Map(); // session id -> { token, user } once confirmed
    this.polledSessions = new Map(); // session id -> last poll time
    this.favorites = new Map(); // user id -> Set of asset ids
    const user = {
      id: "user_dev",
      email: "devstreamer@example.com",
      role: "USER",
      language: "en",
      createdAt: created,
      twitchUserId: "123456789",
      twitchUsername: "devstreamer",
    };
    this.users.set(user.id, user);
    this.defaultUser = user;

    const logo = { id: "asset_logo", path: join(this.dir, "logo.png") };
    copyFileSync(logoPath, logo.path);
    const tone = { id: "asset_tone", path: join(this.dir, "tone.wav") };
    writeFileSync(tone.path, toneWav(4, 440));
    this.assets = new Map([
      [logo.id, { id: logo.id, userId: user.id, type: "IMAGE", originalName: "brevalon-logo.png", mimeType: "image/png",
        size: 0, createdAt: created, processingStatus: "READY", path: logo.path }],
      [tone.id, { id: tone.id, userId: user.id, type: "AUDIO", originalName: "A440 Tone.wav", mimeType: "audio/wav",
        size: 0, createdAt: created, processingStatus: "READY", path: tone.path, genre: "Test, Ambient",
        coverAssetId: logo.id, waveformData: JSON.stringify(waveformOf(7)) }],
    ]);
    for (const a of this.assets.values()) a.size = statSync(a.path).size;

    this.overlays = new Map([
      ["overlay_welcome", { id: "overlay_welcome", projectId: "project_demo", userId: user.id, name: "Starting Soon",
        isActive: true, canvasWidth: 1920, canvasHeight: 1080, createdAt: created, updatedAt: created,
        data: { elements: [textElement("element-1", "Starting soon...", 660, 480, 0), shapeElement("element-2", 760, 620, 1)],
          groups: [] } }],
    ]);
    this.projects = new Map([
      ["project_demo", { id: "project_demo", userId: user.id, name: "Demo Stream", description: "Sample overlays for trying things out",
        settings: { twitchUserId: user.twitchUserId }, createdAt: created, updatedAt: created }],
      ["project_empty", { id: "project_empty", userId: user.id, name: "Empty Project", description: "",
        settings: {}, createdAt: created, updatedAt: created }],
    ]);
    this.templates = new Map([
      ["template_lower_third", { id: "template_lower_third", userId: user.id, name: "Lower Third", description: "Name bar for the bottom of the screen",
        isPublic: true, data: { elements: [shapeElement("element-1", 80, 900, 0)], groups: [] }, createdAt: created, updatedAt: created }],
    ]);
    this.alertTemplates = new Map([
      ["alert_follow", { id: "alert_follow", userId: user.id, name: "New Follower", eventType: "follow",
        data: { elements: [textElement("element-1", "Thanks for the follow!", 0, 0, 0)], groups: [] },
        canvasWidth: 600, canvasHeight: 120, duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 80,
        createdAt: created, updatedAt: created }],
    ]);
    this.playlists = new Map([
      ["playlist_chill", { id: "playlist_chill", userId: user.id, name: "Chill", description: "Background music",
        items: [{ id: "item_1", assetId: tone.id }], createdAt: created, updatedAt: created }],
    ]);
    this.groupAssets = new Map();
    this.socketEvents = [];
    this.requests = [];
    this.testEvents = [];
    this.alertTriggers = [];
    this.health = 200;
    // Asset id -> how its file is served ({bytesPerSecond, fail}); absent: at full speed.
    this.fileLinks = new Map();
  }

  /** READY audio assets of generated tones (for tests), and a playlist of them when a name is given. */
  addTones({ names, seconds, playlist }) {
    const ids = names.map((name, i) => {
      const id = newId("asset");
      const path = join(this.dir, id);
      // A low rate keeps long tones small.
      writeFileSync(path, toneWav(seconds, 220 + 110 * i, 8000));
      this.assets.set(id, { id, userId: this.defaultUser.id, type: "AUDIO", originalName: name, mimeType: "audio/wav",
        size: statSync(path).size, createdAt: now(), processingStatus: "READY", path,
        waveformData: JSON.stringify(waveformOf(11 + i)) });
      return id;
    });
    let playlistId = null;
    if (playlist) {
      playlistId = newId("playlist");
      this.playlists.set(playlistId, { id: playlistId, userId: this.defaultUser.id, name: playlist, description: "",
        items: ids.map((assetId) => ({ id: newId("item"), assetId })), createdAt: now(), updatedAt: now() });
    }
    return { ids, playlistId };
  }

  issueToken(userId) {
    const token = newToken();
    this.tokens.set(token, userId);
    return token;
  }

  userForToken(token) {
    const id = token && this.tokens.get(token);
    return id ? this.users.get(id) : undefined;
  }

  /** A user for a Twitch name typed on the login page: the seeded one, or a new one. */
  userByTwitchName(name) {
    for (const u of this.users.values()) if (u.twitchUsername === name) return u;
    const user = { id: newId("user"), email: `${name}@example.com`, role: "USER", language: "en", createdAt: now(),
      twitchUserId: String(100000000 + this.users.size), twitchUsername: name };
    this.users.set(user.id, user);
    return user;
  }
}

export { now };
