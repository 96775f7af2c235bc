#!/usr/bin/env node
// Build step: turns the built web interface into a C++ table compiled into the
// program. Every file is brotli-compressed; identical files share one value;
// the keys get a perfect-hash index; the script hashes of the page security
// policy are computed from the same bytes; the tray icon is decoded to RGBA.
//
// usage: embed-assets.mjs <web dist dir> <tray icon png> <output .cpp>
import { readFileSync, readdirSync, statSync, writeFileSync, mkdirSync } from "node:fs";
import { createHash } from "node:crypto";
import { brotliCompressSync, constants as zc, inflateSync } from "node:zlib";
import { dirname, join, relative, sep } from "node:path";

export const STYLE_NONCE_PLACEHOLDER = "__BREVALON_STYLE_NONCE__";
export const SCRIPT_NONCE_PLACEHOLDER = "__BREVALON_SCRIPT_NONCE__";

function walk(dir) {
  const out = [];
  for (const name of readdirSync(dir).sort()) {
    const p = join(dir, name);
    if (statSync(p).isDirectory()) out.push(...walk(p));
    else out.push(p);
  }
  return out;
}

const sha256b64 = (buf) => `'sha256-${createHash("sha256").update(buf).digest("base64")}'`;

// The text of a page's single inline script (a script element without src).
export function inlineScripts(html) {
  const re = /<script(\s[^>]*)?>([\s\S]*?)<\/script>/gi;
  const found = [];
  for (const m of html.matchAll(re)) {
    const attrs = m[1] ?? "";
    if (/\bsrc\s*=/.test(attrs)) continue;
    found.push(m[2]);
  }
  return found;
}

function compress(buf, key) {
  // Already-compressed images gain nothing; keep them cheap to decode.
  const quality = key.endsWith(".png") ? 0 : 11;
  return brotliCompressSync(buf, {
    params: {
      [zc.BROTLI_PARAM_QUALITY]: quality,
      [zc.BROTLI_PARAM_SIZE_HINT]: buf.length,
      [zc.BROTLI_PARAM_MODE]: key.endsWith(".png") ? zc.BROTLI_MODE_GENERIC : zc.BROTLI_MODE_TEXT,
    },
  });
}

function fnv1a(key, seed) {
  let h = (0x811c9dc5 ^ seed) >>> 0;
  for (const b of Buffer.from(key, "utf8")) {
    h ^= b;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  // Mix the high bits down: the low bits of plain FNV depend only on the seed's low
  // bits, which leaves too few distinct functions for a set of a few dozen keys.
  h ^= h >>> 16;
  h = Math.imul(h, 0x7feb352d) >>> 0;
  h ^= h >>> 15;
  return h >>> 0;
}

export function perfectHash(keys) {
  let size = 1;
  while (size < keys.length * 2) size <<= 1;
  // A collision-free seed gets rare fast as the keys grow (over a hundred chunks and
  // translation files): a table that yields none within a while is doubled.
  for (; size <= 1 << 16; size <<= 1) {
    for (let seed = 0; seed < 200_000; seed++) {
      const slots = new Array(size).fill(-1);
      let ok = true;
      for (let i = 0; i < keys.length && ok; i++) {
        const s = fnv1a(keys[i], seed) & (size - 1);
        if (slots[s] !== -1) ok = false;
        else slots[s] = i;
      }
      if (ok) return { seed, size, slots };
    }
  }
  throw new Error("no perfect hash found");
}

// Minimal PNG reader for our own 8-bit RGBA, non-interlaced icons.
export function decodePngRgba(buf) {
  const sig = "89504e470d0a1a0a";
  if (buf.subarray(0, 8).toString("hex") !== sig) throw new Error("not a PNG");
  let pos = 8, width = 0, height = 0, bitDepth = 0, colorType = 0, interlace = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.subarray(pos + 4, pos + 8).toString("latin1");
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === "IHDR") {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      bitDepth = data[8];
      colorType = data[9];
      interlace = data[12];
    } else if (type === "IDAT") idat.push(data);
    else if (type === "IEND") break;
    pos += 12 + len;
  }
  if (bitDepth !== 8 || colorType !== 6 || interlace !== 0) throw new Error("icon must be 8-bit RGBA, not interlaced");
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * 4;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 4 ? out[y * stride + x - 4] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 4 && y > 0 ? out[(y - 1) * stride + x - 4] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 0xff;
    }
  }
  return { width, height, rgba: out };
}

// Scales 8-bit RGBA down to size x size by averaging the area each output
// pixel covers (premultiplied, so transparent pixels give no colour).
export function downscaleRgba({ width, height, rgba }, size) {
  const axis = (from, to) => {
    // For each output pixel: the source pixels it covers and how much.
    const scale = from / to;
    return Array.from({ length: to }, (_, o) => {
      const start = o * scale, end = (o + 1) * scale, taps = [];
      for (let i = Math.floor(start); i < Math.min(from, Math.ceil(end)); i++)
        taps.push([i, (Math.min(end, i + 1) - Math.max(start, i)) / scale]);
      return taps;
    });
  };
  const xs = axis(width, size), ys = axis(height, size);
  const pre = new Float64Array(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    const a = rgba[i * 4 + 3] / 255;
    for (let c = 0; c < 3; c++) pre[i * 4 + c] = rgba[i * 4 + c] * a;
    pre[i * 4 + 3] = rgba[i * 4 + 3];
  }
  const rows = new Float64Array(size * height * 4);
  for (let y = 0; y < height; y++)
    xs.forEach((taps, x) => {
      for (const [sx, w] of taps) for (let c = 0; c < 4; c++) rows[(y * size + x) * 4 + c] += pre[(y * width + sx) * 4 + c] * w;
    });
  const out = Buffer.alloc(size * size * 4);
  ys.forEach((taps, y) => {
    for (let x = 0; x < size; x++) {
      const px = [0, 0, 0, 0];
      for (const [sy, w] of taps) for (let c = 0; c < 4; c++) px[c] += rows[(sy * size + x) * 4 + c] * w;
      const a = px[3] / 255;
      for (let c = 0; c < 3; c++) out[(y * size + x) * 4 + c] = a > 0 ? Math.round(Math.min(255, px[c] / a)) : 0;
      out[(y * size + x) * 4 + 3] = Math.round(px[3]);
    }
  });
  return { width: size, height: size, rgba: out };
}

function bytesLiteral(buf) {
  const parts = [];
  for (let i = 0; i < buf.length; i += 32) parts.push(Array.from(buf.subarray(i, i + 32)).join(","));
  return parts.join(",\n");
}

function cppString(s) {
  return JSON.stringify(s);
}

function main() {
  const [distDir, iconPath, outFile] = process.argv.slice(2);
  if (!distDir || !iconPath || !outFile) {
    console.error("usage: embed-assets.mjs <dist dir> <tray icon png> <output .cpp>");
    process.exit(2);
  }
  const files = walk(distDir).map((p) => ({ key: "/" + relative(distDir, p).split(sep).join("/"), path: p }));
  if (!files.some((f) => f.key === "/index.html")) throw new Error("the web build has no index.html");

  const values = []; // unique contents
  const byDigest = new Map();
  const entries = [];
  const globalHashes = [];
  const pageHashes = [];
  const report = [];
  for (const f of files) {
    let buf = readFileSync(f.path);
    if (f.key.endsWith(".html")) {
      const html = buf.toString("utf8");
      const scripts = inlineScripts(html);
      if (scripts.length !== 1) throw new Error(`${f.key} must hold exactly one inline script, found ${scripts.length}`);
      if (!html.includes(STYLE_NONCE_PLACEHOLDER)) throw new Error(`${f.key} has no style nonce placeholder`);
      pageHashes.push([f.key, sha256b64(Buffer.from(scripts[0], "utf8"))]);
    }
    if (f.key.endsWith(".js")) globalHashes.push([f.key, sha256b64(buf)]);
    const digest = createHash("sha256").update(buf).digest("hex");
    let index = byDigest.get(digest);
    if (index === undefined) {
      const compressed = compress(buf, f.key);
      index = values.length;
      values.push(compressed);
      byDigest.set(digest, index);
    }
    entries.push({ key: f.key, value: index });
    if (f.key.endsWith(".js") || f.key.endsWith(".css")) report.push([f.key, buf.length, values[index].length]);
  }
  globalHashes.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));

  const { seed, size, slots } = perfectHash(entries.map((e) => e.key));
  const icon = decodePngRgba(readFileSync(iconPath));
  if (icon.width !== 32 || icon.height !== 32) throw new Error("the tray icon must be 32x32");
  // The logo as the waiting screens show it (3.5rem), at 1x and 2x, for the
  // splash window's native first frame.
  const logo = decodePngRgba(readFileSync(join(distDir, "brevalon-logo.png")));
  const waitingLogos = [56, 112].map((px) => downscaleRgba(logo, px));

  let cpp = `// Generated by tools/embed-assets.mjs from the built web interface. Do not edit.
#include "manifest/embedded_assets.hpp"

#include <array>
#include <cstring>
#include <iterator>

namespace brevalon::manifest {
namespace {

`;
  values.forEach((v, i) => {
    cpp += `alignas(16) const std::uint8_t kValue${i}[] = {\n${bytesLiteral(v)}\n};\n`;
  });
  cpp += `\nconst shell::EmbeddedAsset kEntries[] = {\n`;
  for (const e of entries) cpp += `  {${cppString(e.key)}, std::span<const std::uint8_t>(kValue${e.value}, sizeof kValue${e.value})},\n`;
  cpp += `};\n\n`;
  cpp += `constexpr std::uint32_t kSeed = ${seed}u;\nconstexpr int kSlots[${size}] = {${slots.join(",")}};\n\n`;
  cpp += `std::uint32_t slot_of(std::string_view key) {
  std::uint32_t h = 0x811c9dc5u ^ kSeed;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x01000193u;
  }
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  return h & ${size - 1}u;
}

const std::uint8_t kTrayIcon[] = {\n${bytesLiteral(icon.rgba)}\n};
${waitingLogos.map((l, i) => `const std::uint8_t kWaitingLogo${i}[] = {\n${bytesLiteral(l.rgba)}\n};\n`).join("")}

}  // namespace

const shell::EmbeddedAsset* find_embedded_asset(std::string_view key) {
  const int i = kSlots[slot_of(key)];
  if (i < 0 || kEntries[i].key != key) return nullptr;
  return &kEntries[i];
}

std::span<const shell::EmbeddedAsset> embedded_assets() { return kEntries; }

const std::vector<std::string>& embedded_global_script_hashes() {
  static const std::vector<std::string> v = {${globalHashes.map((h) => cppString(h[1])).join(", ")}};
  return v;
}

const std::vector<std::pair<std::string, std::string>>& embedded_page_script_hashes() {
  static const std::vector<std::pair<std::string, std::string>> v = {${pageHashes
    .map((h) => `{${cppString(h[0])}, ${cppString(h[1])}}`)
    .join(", ")}};
  return v;
}

const char* style_nonce_placeholder() { return ${cppString(STYLE_NONCE_PLACEHOLDER)}; }
const char* script_nonce_placeholder() { return ${cppString(SCRIPT_NONCE_PLACEHOLDER)}; }

std::span<const std::uint8_t> tray_icon_rgba() { return kTrayIcon; }

std::vector<shell::Image> waiting_logo() {
  return {${waitingLogos.map((l, i) => `{${l.width}, ${l.height}, {std::begin(kWaitingLogo${i}), std::end(kWaitingLogo${i})}}`).join(", ")}};
}

}  // namespace brevalon::manifest
`;
  mkdirSync(dirname(outFile), { recursive: true });
  writeFileSync(outFile, cpp);

  let rawJs = 0, brJs = 0;
  for (const [key, raw, br] of report) {
    if (key.endsWith(".js")) {
      rawJs += raw;
      brJs += br;
    }
    console.log(`embed: ${key}: ${raw} bytes raw, ${br} bytes brotli`);
  }
  console.log(`embed: JavaScript in all: ${rawJs} bytes raw, ${brJs} bytes brotli; ${entries.length} assets`);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
