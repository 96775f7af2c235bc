#!/usr/bin/env node
// Local development backend: the REST interface, the Twitch login stand-in with its token
// poll, the editor's Socket.IO channel, asset files and the release manifest, all in
// memory and served over HTTPS with the development certificates.
//
//   PORT (default 8443)          listening port; 0 picks a free one
//   DEV_BACKEND_TEST_CONTROL=1   enables the /__test/* endpoints the browser tests use
import express from "express";
import { createReadStream, existsSync, readFileSync, statSync, writeFileSync } from "node:fs";
import { createServer as createHttpsServer } from "node:https";
import { createServer as createTcpServer, connect } from "node:net";
import { dirname, join } from "node:path";
import { Readable } from "node:stream";
import { setTimeout as sleep } from "node:timers/promises";
import { fileURLToPath } from "node:url";
import { Server as SocketServer } from "socket.io";
import { movedReleaseRoutes } from "./moved-release.mjs";
import { loginDonePage, loginPage, viewerPage } from "./pages.mjs";
import { newId, now, Store, waveformOf } from "./store.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..");
const SESSION_COOKIE = "brevalon_session";

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

const notFound = (what) => new HttpError(404, `${what} not found`);

function cookieToken(header) {
  for (const part of String(header ?? "").split(";")) {
    const [k, ...v] = part.trim().split("=");
    if (k === SESSION_COOKIE) return decodeURIComponent(v.join("="));
  }
  return undefined;
}

function bearerToken(req) {
  const m = /^Bearer (.+)$/.exec(req.get("authorization") ?? "");
  return m ? m[1] : cookieToken(req.get("cookie"));
}

/** Multipart bodies through the platform's own form-data parser. */
async function readForm(req) {
  const type = req.get("content-type") ?? "";
  if (!type.startsWith("multipart/form-data")) throw new HttpError(400, "Expected multipart/form-data");
  return new Response(Readable.toWeb(req), { headers: { "content-type": type } }).formData();
}

function assetTypeOf(mime, name) {
  if (mime.startsWith("image/")) return "IMAGE";
  if (mime.startsWith("video/")) return "VIDEO";
  if (mime.startsWith("audio/")) return "AUDIO";
  if (mime.includes("font") || /\.(ttf|otf|woff2?)$/i.test(name)) return "FONT";
  return "IMAGE";
}

export function createApp(store, { testControl = false, webDist, releasesDir = join(here, "releases") } = {}) {
  const app = express();
  app.disable("x-powered-by");
  app.set("etag", false);

  // The page calls from its own origin (the app's, or a test page's); allow any, with credentials.
  app.use((req, res, next) => {
    const origin = req.get("origin");
    if (origin) {
      res.set("Access-Control-Allow-Origin", origin);
      res.set("Access-Control-Allow-Credentials", "true");
      res.set("Vary", "Origin");
    }
    if (req.method === "OPTIONS") {
      res.set("Access-Control-Allow-Methods", "GET,POST,PUT,PATCH,DELETE,OPTIONS");
      res.set("Access-Control-Allow-Headers", req.get("access-control-request-headers") ?? "Content-Type, Authorization");
      res.set("Access-Control-Max-Age", "600");
      return res.status(204).end();
    }
    next();
  });

  app.use((req, res, next) => {
    if (req.path.startsWith("/api/"))
      store.requests.push({ method: req.method, path: req.path, authorized: !!req.get("authorization") });
    if (store.requests.length > 500) store.requests.splice(0, store.requests.length - 500);
    next();
  });

  app.get("/health", (req, res) => {
    res.status(store.health).json({ status: store.health === 200 ? "ok" : "unavailable" });
  });

  // ---- login (no token needed) ----
  const twitch = express.Router();
  twitch.get("/auth", (req, res) => {
    res.type("html").send(loginPage({ sessionId: String(req.query.session_id ?? ""), desktop: req.query.desktop === "true" }));
  });
  twitch.post("/auth/confirm", express.urlencoded({ extended: false }), (req, res) => {
    const username = String(req.body.username ?? "").trim() || "devstreamer";
    const user = store.userByTwitchName(username);
    const token = store.issueToken(user.id);
    if (req.body.desktop === "true") {
      const sessionId = String(req.body.session_id ?? "");
      if (!sessionId) throw new HttpError(400, "Missing session_id");
      store.loginSessions.set(sessionId, { token, user });
      return res.type("html").send(loginDonePage(username));
    }
    res.cookie(SESSION_COOKIE, token, { httpOnly: true, secure: true, sameSite: "lax", path: "/" });
    res.redirect(`/#/auth/callback?twitch_username=${encodeURIComponent(username)}`);
  });
  // Answers the token once, after the user confirmed in the browser.
  twitch.get("/token-poll", (req, res) => {
    const sessionId = String(req.query.session_id ?? "");
    store.polledSessions.set(sessionId, Date.now());
    const done = store.loginSessions.get(sessionId);
    if (!done) return res.json({ found: false });
    store.loginSessions.delete(sessionId);
    store.polledSessions.delete(sessionId);
    const { token, user } = done;
    res.json({
      found: true,
      token,
      user_id: user.id,
      twitch_username: user.twitchUsername,
      email: user.email,
      ...(user.twitchAvatarUrl ? { twitch_avatar_url: user.twitchAvatarUrl } : {}),
    });
  });
  app.use("/api/twitch", twitch);

  // ---- release manifest: served when a signed release has been placed there ----
  const releases = releasesDir;
  app.get("/api/desktop/latest.json", (req, res) => {
    // Tests switch the offered manifest (a wrong-key one, or none at all).
    const file = store.releaseManifest && join(releases, store.releaseManifest);
    if (!file || !existsSync(file)) return res.status(204).end();
    res.type("json").send(readFileSync(file));
  });
  app.get("/api/desktop/releases/:file", (req, res, next) => {
    const name = req.params.file;
    if (!/^[\w.-]+$/.test(name) || !existsSync(join(releases, name))) return next(notFound("Release file"));
    res.sendFile(join(releases, name));
  });
  app.use(movedReleaseRoutes());

  // ---- viewer pages and files, reachable without a token (OBS browser sources, <img>) ----
  const overlayViewer = (live) => (req, res, next) => {
    const o = store.overlays.get(req.params.id);
    if (!o) return next(notFound("Overlay"));
    res.type("html").send(viewerPage({ title: o.name, data: o.data, width: o.canvasWidth, height: o.canvasHeight, live }));
  };
  app.get("/api/overlays/:id/live", overlayViewer(true));
  app.get("/api/overlays/:id/static", overlayViewer(false));
  app.get("/api/alerts/:id/live", (req, res, next) => {
    const a = store.alertTemplates.get(req.params.id);
    if (!a) return next(notFound("Alert template"));
    res.type("html").send(viewerPage({ title: a.name, data: a.data, width: a.canvasWidth, height: a.canvasHeight, live: true }));
  });
  // sendFile answers Range requests (206) itself.
  app.get("/api/assets/:id/file", (req, res, next) => {
    const a = store.assets.get(req.params.id);
    if (!a) return next(notFound("Asset"));
    const link = store.fileLinks.get(a.id);
    if (link?.fail) return next(new HttpError(503, "File unavailable"));
    if (link?.bytesPerSecond) return void sendSlowly(req, res, a, () => store.fileLinks.get(a.id)?.bytesPerSecond ?? 0);
    res.type(a.mimeType).sendFile(a.path, { headers: { "Cache-Control": "no-store" } });
  });

  // ---- everything else under /api needs a token ----
  const api = express.Router();
  api.use((req, res, next) => {
    const token = bearerToken(req);
    const user = store.userForToken(token);
    if (!user) return next(new HttpError(401, "Unauthorized"));
    req.user = user;
    req.token = token;
    next();
  });
  api.use(express.json({ limit: "10mb" }));

  // Looks the collection up at each request: the test reset replaces the store's maps.
  const mine = (collection, what) => (req) => {
    const rec = store[collection].get(req.params.id);
    if (!rec || rec.userId !== req.user.id) throw notFound(what);
    return rec;
  };
  const publicRecord = ({ userId, path, ...rest }) => rest;
  const listOf = (map, req) => [...map.values()].filter((r) => r.userId === req.user.id).map(publicRecord);
  const pick = (body, keys) => Object.fromEntries(keys.filter((k) => body?.[k] !== undefined).map((k) => [k, body[k]]));

  api.get("/auth/me", (req, res) => res.json({ user: req.user }));
  api.post("/auth/logout", (req, res) => {
    store.tokens.delete(req.token);
    res.clearCookie(SESSION_COOKIE, { path: "/" });
    res.json({ success: true });
  });
  api.patch("/user/settings", (req, res) => {
    Object.assign(req.user, pick(req.body, ["language"]));
    res.json({ user: req.user });
  });
  api.post("/twitch/test-event", (req, res) => {
    const eventType = String(req.body?.eventType ?? "");
    if (!eventType) throw new HttpError(400, "eventType is required");
    store.testEvents.push({ eventType, userId: req.user.id, at: now() });
    res.json({ success: true, eventType });
  });

  // projects
  const overlaySummary = ({ id, name, isActive, canvasWidth, canvasHeight, updatedAt }) => ({
    id, name, isActive, canvasWidth, canvasHeight, updatedAt,
  });
  const withOverlays = (p) => ({
    ...publicRecord(p),
    overlays: [...store.overlays.values()].filter((o) => o.projectId === p.id).map(overlaySummary),
  });
  const project = mine("projects", "Project");
  api.get("/projects", (req, res) =>
    res.json({ projects: [...store.projects.values()].filter((p) => p.userId === req.user.id).map(withOverlays) }),
  );
  api.get("/projects/:id", (req, res) => res.json({ project: withOverlays(project(req)) }));
  api.post("/projects", (req, res) => {
    const name = String(req.body?.name ?? "").trim();
    if (!name) throw new HttpError(400, "Project name is required");
    const p = { id: newId("project"), userId: req.user.id, name, description: req.body.description ?? "",
      settings: req.body.settings ?? {}, createdAt: now(), updatedAt: now() };
    store.projects.set(p.id, p);
    res.status(201).json({ project: withOverlays(p) });
  });
  api.put("/projects/:id", (req, res) => {
    const p = project(req);
    Object.assign(p, pick(req.body, ["name", "description", "settings"]), { updatedAt: now() });
    res.json({ project: withOverlays(p) });
  });
  api.delete("/projects/:id", (req, res) => {
    const p = project(req);
    store.projects.delete(p.id);
    for (const o of [...store.overlays.values()]) if (o.projectId === p.id) store.overlays.delete(o.id);
    res.json({ success: true });
  });

  // overlays
  const overlay = mine("overlays", "Overlay");
  const overlayFields = ["name", "isActive", "canvasWidth", "canvasHeight", "data"];
  api.get("/overlays/project/:id", (req, res) => {
    project(req);
    res.json({ overlays: [...store.overlays.values()].filter((o) => o.projectId === req.params.id).map(publicRecord) });
  });
  api.post("/overlays/project/:id", (req, res) => {
    const p = project(req);
    const o = { id: newId("overlay"), userId: req.user.id, projectId: p.id, name: "New Overlay", isActive: false,
      canvasWidth: 1920, canvasHeight: 1080, data: { elements: [], groups: [] }, createdAt: now(), updatedAt: now(),
      ...pick(req.body, overlayFields) };
    store.overlays.set(o.id, o);
    p.updatedAt = now();
    res.status(201).json({ overlay: publicRecord(o) });
  });
  api.get("/overlays/:id", (req, res) => res.json({ overlay: publicRecord(overlay(req)) }));
  api.get("/overlays/:id/render", (req, res) => {
    const o = overlay(req);
    res.type("html").send(viewerPage({ title: o.name, data: o.data, width: o.canvasWidth, height: o.canvasHeight, live: false }));
  });
  api.put("/overlays/:id", (req, res) => {
    const o = overlay(req);
    Object.assign(o, pick(req.body, overlayFields), { updatedAt: now() });
    res.json({ overlay: publicRecord(o) });
  });
  api.delete("/overlays/:id", (req, res) => {
    store.overlays.delete(overlay(req).id);
    res.json({ success: true });
  });

  // templates: the user's own and the public ones of others
  const templateFields = ["name", "description", "isPublic", "data"];
  const visibleTemplate = (req) => {
    const t = store.templates.get(req.params.id);
    if (!t || (t.userId !== req.user.id && !t.isPublic)) throw notFound("Template");
    return t;
  };
  const template = mine("templates", "Template");
  api.get("/templates", (req, res) => {
    const all = [...store.templates.values()].filter(
      (t) => t.userId === req.user.id || (t.isPublic && req.query.includePublic !== "false"),
    );
    res.json({ templates: all.map(publicRecord) });
  });
  api.get("/templates/:id", (req, res) => res.json({ template: publicRecord(visibleTemplate(req)) }));
  api.post("/templates", (req, res) => {
    const name = String(req.body?.name ?? "").trim();
    if (!name) throw new HttpError(400, "Template name is required");
    const t = { id: newId("template"), userId: req.user.id, isPublic: false, data: { elements: [], groups: [] },
      createdAt: now(), updatedAt: now(), ...pick(req.body, templateFields), name };
    store.templates.set(t.id, t);
    res.status(201).json({ template: publicRecord(t) });
  });
  api.put("/templates/:id", (req, res) => {
    const t = template(req);
    // The edit form leaves out an emptied description.
    if (req.body && "isPublic" in req.body && !("description" in req.body)) delete t.description;
    Object.assign(t, pick(req.body, templateFields), { updatedAt: now() });
    res.json({ template: publicRecord(t) });
  });
  api.delete("/templates/:id", (req, res) => {
    store.templates.delete(template(req).id);
    res.json({ success: true });
  });
  api.post("/templates/:id/clone", (req, res) => {
    const src = visibleTemplate(req);
    const t = { ...structuredClone(src), id: newId("template"), userId: req.user.id, isPublic: false,
      name: req.body?.name ?? `${src.name} (copy)`, createdAt: now(), updatedAt: now() };
    store.templates.set(t.id, t);
    res.status(201).json({ template: publicRecord(t) });
  });

  // assets
  const asset = mine("assets", "Asset");
  const favoritesOf = (user) => {
    if (!store.favorites.has(user.id)) store.favorites.set(user.id, new Set());
    return store.favorites.get(user.id);
  };
  api.get("/assets", (req, res) => {
    const type = req.query.type ? String(req.query.type) : undefined;
    res.json({ assets: listOf(store.assets, req).filter((a) => !type || a.type === type) });
  });
  api.get("/assets/favorites/list", (req, res) => res.json({ favorites: [...favoritesOf(req.user)] }));
  api.post("/assets/upload", async (req, res) => {
    const form = await readForm(req);
    const file = form.get("file");
    if (!file || typeof file === "string") throw new HttpError(400, "No file uploaded");
    const id = newId("asset");
    const path = join(store.dir, id);
    writeFileSync(path, Buffer.from(await file.arrayBuffer()));
    const mimeType = file.type || "application/octet-stream";
    const type = assetTypeOf(mimeType, file.name);
    const a = { id, userId: req.user.id, type, originalName: file.name || id, mimeType, size: file.size,
      createdAt: now(), processingStatus: type === "AUDIO" ? "PROCESSING" : "READY", path };
    store.assets.set(id, a);
    // Audio is "processed" for a moment, as the real backend computes its waveform.
    if (type === "AUDIO") {
      setTimeout(() => {
        a.processingStatus = "READY";
        a.waveformData = JSON.stringify(waveformOf(file.size));
      }, 3000).unref();
    }
    res.status(201).json({ asset: publicRecord(a) });
  });
  api.get("/assets/:id", (req, res) => res.json({ asset: publicRecord(asset(req)) }));
  api.get("/assets/:id/waveform", (req, res) => {
    const a = asset(req);
    res.json({ waveform: a.waveformData ? JSON.parse(a.waveformData) : [] });
  });
  api.put("/assets/:id", (req, res) => {
    const a = asset(req);
    Object.assign(a, pick(req.body, ["genre", "originalName"]));
    res.json({ asset: publicRecord(a) });
  });
  api.delete("/assets/:id", (req, res) => {
    const a = asset(req);
    store.assets.delete(a.id);
    favoritesOf(req.user).delete(a.id);
    for (const p of store.playlists.values()) p.items = p.items.filter((i) => i.assetId !== a.id);
    res.json({ success: true });
  });
  api.post("/assets/:id/cover", async (req, res) => {
    const a = asset(req);
    const form = await readForm(req);
    const file = form.get("file");
    if (!file || typeof file === "string") throw new HttpError(400, "No file uploaded");
    const coverId = newId("asset");
    const path = join(store.dir, coverId);
    writeFileSync(path, Buffer.from(await file.arrayBuffer()));
    store.assets.set(coverId, { id: coverId, userId: req.user.id, type: "IMAGE", originalName: file.name || coverId,
      mimeType: file.type || "image/png", size: file.size, createdAt: now(), processingStatus: "READY", path });
    a.coverAssetId = coverId;
    res.json({ asset: publicRecord(a) });
  });
  api.post("/assets/:id/favorite", (req, res) => {
    const a = asset(req);
    const favs = favoritesOf(req.user);
    if (favs.has(a.id)) favs.delete(a.id);
    else favs.add(a.id);
    res.json({ favorite: favs.has(a.id) });
  });

  // playlists
  const playlist = mine("playlists", "Playlist");
  const fullPlaylist = (p) => ({
    ...publicRecord(p),
    items: p.items
      .filter((i) => store.assets.has(i.assetId))
      .map((i) => ({ ...i, asset: publicRecord(store.assets.get(i.assetId)) })),
  });
  api.get("/playlists", (req, res) =>
    res.json({
      playlists: [...store.playlists.values()]
        .filter((p) => p.userId === req.user.id)
        .map(({ items, ...p }) => ({ ...publicRecord(p), _count: { items: items.length } })),
    }),
  );
  api.get("/playlists/:id", (req, res) => res.json({ playlist: fullPlaylist(playlist(req)) }));
  api.post("/playlists", (req, res) => {
    const name = String(req.body?.name ?? "").trim();
    if (!name) throw new HttpError(400, "Playlist name is required");
    const p = { id: newId("playlist"), userId: req.user.id, name, items: [], createdAt: now(), updatedAt: now(),
      ...pick(req.body, ["description"]) };
    store.playlists.set(p.id, p);
    res.status(201).json({ playlist: fullPlaylist(p) });
  });
  api.put("/playlists/:id", (req, res) => {
    const p = playlist(req);
    Object.assign(p, pick(req.body, ["name", "description"]), { updatedAt: now() });
    res.json({ playlist: fullPlaylist(p) });
  });
  api.delete("/playlists/:id", (req, res) => {
    store.playlists.delete(playlist(req).id);
    res.json({ success: true });
  });
  api.post("/playlists/:id/items", (req, res) => {
    const p = playlist(req);
    const assetId = String(req.body?.assetId ?? "");
    const a = store.assets.get(assetId);
    if (!a || a.userId !== req.user.id) throw notFound("Asset");
    const item = { id: newId("item"), assetId };
    p.items.push(item);
    res.status(201).json({ item: { ...item, asset: publicRecord(a) } });
  });
  api.delete("/playlists/:id/items/:itemId", (req, res) => {
    const p = playlist(req);
    const before = p.items.length;
    p.items = p.items.filter((i) => i.id !== req.params.itemId);
    if (p.items.length === before) throw notFound("Playlist item");
    res.json({ success: true });
  });
  api.put("/playlists/:id/reorder", (req, res) => {
    const p = playlist(req);
    const ids = req.body?.itemIds;
    if (!Array.isArray(ids) || ids.length !== p.items.length || !p.items.every((i) => ids.includes(i.id)))
      throw new HttpError(400, "itemIds must list every item of the playlist once");
    p.items = ids.map((id) => p.items.find((i) => i.id === id));
    res.json({ playlist: fullPlaylist(p) });
  });

  // group assets
  const groupAsset = mine("groupAssets", "Group asset");
  api.get("/group-assets", (req, res) => res.json({ groupAssets: listOf(store.groupAssets, req) }));
  api.get("/group-assets/:id", (req, res) => res.json({ groupAsset: publicRecord(groupAsset(req)) }));
  api.post("/group-assets", (req, res) => {
    const name = String(req.body?.name ?? "").trim();
    if (!name) throw new HttpError(400, "Name is required");
    const g = { id: newId("groupasset"), userId: req.user.id, name, data: req.body.data ?? { elements: [] },
      createdAt: now(), updatedAt: now() };
    store.groupAssets.set(g.id, g);
    res.status(201).json({ groupAsset: publicRecord(g) });
  });
  api.put("/group-assets/:id", (req, res) => {
    const g = groupAsset(req);
    Object.assign(g, pick(req.body, ["name", "data"]), { updatedAt: now() });
    res.json({ groupAsset: publicRecord(g) });
  });
  api.delete("/group-assets/:id", (req, res) => {
    store.groupAssets.delete(groupAsset(req).id);
    res.json({ success: true });
  });

  // alert templates
  const alertFields = ["name", "eventType", "data", "canvasWidth", "canvasHeight", "duration", "animationIn",
    "animationOut", "soundFileId", "soundVolume"];
  const alertTemplate = mine("alertTemplates", "Alert template");
  api.get("/alerts", (req, res) => {
    const eventType = req.query.eventType ? String(req.query.eventType) : undefined;
    res.json({ alertTemplates: listOf(store.alertTemplates, req).filter((a) => !eventType || a.eventType === eventType) });
  });
  api.get("/alerts/:id", (req, res) => res.json({ alertTemplate: publicRecord(alertTemplate(req)) }));
  api.post("/alerts", (req, res) => {
    const name = String(req.body?.name ?? "").trim();
    if (!name) throw new HttpError(400, "Alert name is required");
    const a = { id: newId("alert"), userId: req.user.id, eventType: "follow", data: { elements: [], groups: [] },
      canvasWidth: 800, canvasHeight: 600, duration: 5000, animationIn: "fade", animationOut: "fade", soundVolume: 80,
      createdAt: now(), updatedAt: now(), ...pick(req.body, alertFields), name };
    store.alertTemplates.set(a.id, a);
    res.status(201).json({ alertTemplate: publicRecord(a) });
  });
  api.put("/alerts/:id", (req, res) => {
    const a = alertTemplate(req);
    // The editor sends the whole record; no soundFileId means no sound.
    if (req.body && "eventType" in req.body && !("soundFileId" in req.body)) delete a.soundFileId;
    Object.assign(a, pick(req.body, alertFields), { updatedAt: now() });
    res.json({ alertTemplate: publicRecord(a) });
  });
  api.delete("/alerts/:id", (req, res) => {
    store.alertTemplates.delete(alertTemplate(req).id);
    res.json({ success: true });
  });
  api.post("/alerts/:id/trigger", (req, res) => {
    const a = alertTemplate(req);
    store.alertTriggers.push({ alertTemplateId: a.id, eventData: req.body?.eventData ?? null, at: now() });
    res.json({ success: true });
  });

  app.use("/api", api);
  app.use("/api", (req, res, next) => next(notFound(`${req.method} ${req.path}`)));

  if (testControl) app.use("/__test", testRoutes(store));

  // In a plain browser the interface is used from the backend's own origin.
  if (webDist && existsSync(join(webDist, "index.html"))) {
    app.use(express.static(webDist, { index: "index.html" }));
  }

  app.use((err, req, res, _next) => {
    const status = err.status ?? err.statusCode ?? 500;
    if (status >= 500) console.error("[devbackend]", err);
    res.status(status).json({ error: { message: status >= 500 ? "Internal server error" : err.message } });
  });
  return app;
}

/**
 * An asset's file over a slow link: at most `rate()` bytes a second (read again
 * for every piece, so a test can let a transfer under way finish at full speed
 * with 0), with a single Range as sendFile answers it.
 */
async function sendSlowly(req, res, asset, rate) {
  const size = statSync(asset.path).size;
  let start = 0;
  let end = size - 1;
  const range = /^bytes=(\d*)-(\d*)$/.exec(req.get("range") ?? "");
  if (range && (range[1] || range[2])) {
    if (range[1]) {
      start = Number(range[1]);
      if (range[2]) end = Math.min(Number(range[2]), size - 1);
    } else start = Math.max(0, size - Number(range[2]));
    if (start > end) return void res.status(416).set("Content-Range", `bytes */${size}`).end();
    res.status(206).set("Content-Range", `bytes ${start}-${end}/${size}`);
  }
  res.set({ "Content-Type": asset.mimeType, "Content-Length": String(end - start + 1), "Accept-Ranges": "bytes", "Cache-Control": "no-store" });
  res.flushHeaders();
  let gone = false;
  res.on("close", () => (gone = true));
  let sent = 0;
  let began = Date.now();
  for await (const piece of createReadStream(asset.path, { start, end, highWaterMark: 1024 })) {
    if (gone) return;
    const bytesPerSecond = rate();
    if (bytesPerSecond > 0) {
      const due = began + (sent / bytesPerSecond) * 1000;
      if (due > Date.now()) await sleep(due - Date.now());
    } else {
      began = Date.now();
      sent = 0;
    }
    if (gone) return;
    sent += piece.length;
    if (!res.write(piece)) await new Promise((ok) => (res.once("drain", ok), res.once("close", ok)));
  }
  res.end();
}

/** Controls for the browser tests: health switch, login confirmation, recorded traffic. */
function testRoutes(store) {
  const r = express.Router();
  r.use(express.json());
  r.post("/health", (req, res) => {
    store.health = Number(req.body?.status) === 503 ? 503 : 200;
    res.json({ status: store.health });
  });
  r.get("/login-sessions", (req, res) => res.json({ polled: [...store.polledSessions.keys()] }));
  r.post("/confirm-login", (req, res) => {
    const user = store.userByTwitchName(String(req.body?.username ?? "devstreamer"));
    store.loginSessions.set(String(req.body?.session_id ?? ""), { token: store.issueToken(user.id), user });
    res.json({ success: true });
  });
  r.get("/tokens", (req, res) => res.json({ active: store.tokens.size }));
  // A login token of the seeded user, for tests that sign in without the login pages.
  r.post("/token", (req, res) => res.json({ token: store.issueToken(store.defaultUser.id) }));
  // Audio assets of generated tones: {names, seconds, playlist?} -> {ids, playlistId}.
  r.post("/tones", (req, res) => {
    const names = Array.isArray(req.body?.names) ? req.body.names.map(String) : [];
    const seconds = Number(req.body?.seconds);
    if (names.length === 0 || !(seconds > 0 && seconds <= 600)) {
      return res.status(400).json({ error: { message: "names (a list) and seconds (up to 600) are required" } });
    }
    res.json(store.addTones({ names, seconds, playlist: req.body?.playlist ? String(req.body.playlist) : undefined }));
  });
  // How asset files are served: {ids, bytesPerSecond?, fail?}; neither serves them at full speed again.
  r.post("/file-link", (req, res) => {
    const ids = Array.isArray(req.body?.ids) ? req.body.ids.map(String) : [];
    const bytesPerSecond = Math.max(0, Number(req.body?.bytesPerSecond) || 0);
    const fail = req.body?.fail === true;
    for (const id of ids) {
      if (bytesPerSecond || fail) store.fileLinks.set(id, { bytesPerSecond, fail });
      else store.fileLinks.delete(id);
    }
    res.json({ links: Object.fromEntries(store.fileLinks) });
  });
  r.get("/requests", (req, res) => res.json({ requests: store.requests }));
  r.get("/socket-events", (req, res) => res.json({ events: store.socketEvents }));
  r.delete("/socket-events", (req, res) => {
    store.socketEvents.length = 0;
    res.json({ success: true });
  });
  r.get("/test-events", (req, res) => res.json({ testEvents: store.testEvents, alertTriggers: store.alertTriggers }));
  r.post("/release", (req, res) => {
    const manifest = req.body?.manifest ?? null;
    if (manifest !== null && !/^[\w.-]+\.json$/.test(String(manifest))) {
      return res.status(400).json({ error: { message: "manifest must be a .json file name or null" } });
    }
    store.releaseManifest = manifest;
    res.json({ manifest });
  });
  r.post("/reset", (req, res) => {
    store.reset();
    res.json({ success: true });
  });
  return r;
}

const EDITOR_EVENTS = [
  "element:move",
  "element:resize",
  "element:rotate",
  "element:property",
  "element:add",
  "element:delete",
  "element:reorder",
  "group:toggle",
  "overlay:update",
];

/** Keeps the stored overlay in step with the editor's live commands. */
function applyEditorEvent(store, userId, event, p) {
  const o = p && store.overlays.get(p.overlayId);
  if (!o || o.userId !== userId) return;
  const elements = (o.data.elements ??= []);
  const el = elements.find((e) => e.id === p.elementId);
  switch (event) {
    case "element:move":
      if (el) Object.assign(el, { x: p.x, y: p.y });
      break;
    case "element:resize":
      if (el) Object.assign(el, { x: p.x, y: p.y, width: p.width, height: p.height });
      break;
    case "element:rotate":
      if (el) el.rotation = p.rotation;
      break;
    case "element:property":
      if (el && typeof p.property === "string" && p.property !== "id") {
        if ("value" in p) el[p.property] = p.value;
        else delete el[p.property];
      }
      break;
    case "element:add":
      if (p.element?.id && !elements.some((e) => e.id === p.element.id)) elements.push(p.element);
      break;
    case "element:delete":
      o.data.elements = elements.filter((e) => e.id !== p.elementId);
      break;
    case "element:reorder":
      if (el) el.zIndex = p.zIndex;
      break;
    case "group:toggle": {
      const g = (o.data.groups ?? []).find((x) => x.id === p.groupId);
      if (g) g.hidden = p.hidden;
      break;
    }
    case "overlay:update":
      if (p.overlayData && typeof p.overlayData === "object") o.data = p.overlayData;
      break;
  }
  o.updatedAt = now();
}

export function attachSocket(httpServer, store) {
  const io = new SocketServer(httpServer, { cors: { origin: true, credentials: true } });
  io.use((socket, next) => {
    const token = socket.handshake.auth?.token ?? cookieToken(socket.handshake.headers.cookie);
    const user = store.userForToken(token);
    if (!user) return next(new Error("Unauthorized"));
    socket.data.userId = user.id;
    next();
  });
  io.on("connection", (socket) => {
    const record = (event, payload) =>
      store.socketEvents.push({ event, payload, socketId: socket.id, userId: socket.data.userId, at: now() });
    socket.on("overlay:join", (payload) => {
      record("overlay:join", payload);
      if (payload?.overlayId) socket.join(`overlay:${payload.overlayId}`);
    });
    socket.on("overlay:leave", (payload) => {
      record("overlay:leave", payload);
      if (payload?.overlayId) socket.leave(`overlay:${payload.overlayId}`);
    });
    for (const event of EDITOR_EVENTS) {
      socket.on(event, (payload) => {
        record(event, payload);
        applyEditorEvent(store, socket.data.userId, event, payload);
        if (payload?.overlayId) socket.to(`overlay:${payload.overlayId}`).emit(event, payload);
      });
    }
  });
  return io;
}

function defaultWebDist() {
  for (const dir of [join(root, "build/dev/web-dist"), join(root, "web/dist")]) {
    if (existsSync(join(dir, "index.html"))) return dir;
  }
  return undefined;
}

/** Starts the backend; resolves once it listens. */
export async function startDevBackend({
  port = 8443,
  testControl = false,
  certDir = join(here, "certs"),
  webDist = defaultWebDist(),
  releasesDir,
  quiet = false,
} = {}) {
  const cert = join(certDir, "server.pem");
  if (!existsSync(cert)) throw new Error(`no development certificate at ${cert}: run ./scripts/setup.sh`);
  const store = new Store();
  const app = createApp(store, { testControl, webDist, releasesDir });
  const server = createHttpsServer({ cert: readFileSync(cert), key: readFileSync(join(certDir, "server-key.pem")) }, app);
  const io = attachSocket(server, store);
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const actualPort = server.address().port;

  // "localhost" may resolve to ::1 first; relay it, so both loopback forms reach us.
  const relay = createTcpServer((sock) => {
    const upstream = connect(actualPort, "127.0.0.1");
    sock.pipe(upstream).pipe(sock);
    sock.on("error", () => upstream.destroy());
    upstream.on("error", () => sock.destroy());
  });
  await new Promise((resolve) => {
    relay.once("error", () => resolve()); // no IPv6 loopback here: fine
    relay.listen(actualPort, "::1", resolve);
  });

  if (!quiet) {
    console.log(`dev backend listening on https://localhost:${actualPort}`);
    if (webDist) console.log(`dev backend serving the web interface from ${webDist}`);
  }
  return {
    port: actualPort,
    url: `https://localhost:${actualPort}`,
    store,
    async close() {
      io.close();
      relay.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve()));
      store.close();
    },
  };
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const backend = await startDevBackend({
    port: Number(process.env.PORT ?? 8443),
    testControl: process.env.DEV_BACKEND_TEST_CONTROL === "1",
  });
  const stop = async () => {
    await backend.close();
    process.exit(0);
  };
  process.on("SIGINT", stop);
  process.on("SIGTERM", stop);
}

