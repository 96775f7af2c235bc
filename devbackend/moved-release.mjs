// The release endpoint under an address that has moved: it answers with a
// redirect to the current one, as a backend or CDN in front of it may. The
// desktop updater must follow it (https only).
import express from "express";

export function movedReleaseRoutes() {
  const r = express.Router();
  r.get("/api/desktop/moved/latest.json", (req, res) => res.redirect(302, "/api/desktop/latest.json"));
  return r;
}
