// The development build's program as the browser tests and the benchmarks start it:
// its path, the backend it was built against, and an environment with a home of its own.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const buildDir = join(resolve(fileURLToPath(new URL("../..", import.meta.url))), "build/dev");
export const program = join(buildDir, "brevalon-desktop");

/** The backend origin compiled into the dev build (the web bundle and the native side both use it), and its port. */
export function compiledBackend() {
  const cache = readFileSync(join(buildDir, "CMakeCache.txt"), "utf8");
  const m = /^BREVALON_BACKEND_URL:STRING=(.+)$/m.exec(cache);
  if (!m) throw new Error("BREVALON_BACKEND_URL not found in build/dev/CMakeCache.txt");
  const url = m[1].trim();
  return { url, port: Number(new URL(url).port || 443) };
}

/** The environment for the program with `home` as its home and every XDG folder in it, so it touches nothing of the user's. */
export function programEnv(home, extra = {}) {
  return {
    ...process.env,
    NO_AT_BRIDGE: "1",
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
    XDG_RUNTIME_DIR: home,
    ...extra,
  };
}
