#!/usr/bin/env node
// Signing for development releases: a minisign key pair for development builds
// and signed release manifests the development backend serves.
//
//   node scripts/dev-release.mjs keygen [--dir devbackend/certs] [--force]
//       writes <dir>/updater.key (private, JSON) and <dir>/updater.pub.b64
//       (base64 of the minisign public-key file; scripts/build.sh dev builds it in)
//   node scripts/dev-release.mjs sign --file <program> --version <x.y.z>
//       [--notes <text>] [--url <download url>] [--key-dir devbackend/certs]
//       [--out devbackend/releases] [--flat]
//       copies the file to <out>, writes <out>/<name>.minisig, <out>/latest.json
//       and <out>/latest-wrong-key.json (signed with a throwaway key, for
//       failure tests)
import { createHash, generateKeyPairSync, createPrivateKey, randomBytes, sign } from "node:crypto";
import { chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { arch } from "node:os";
import { basename, join, resolve } from "node:path";
import { parseArgs } from "node:util";

function keyIdHex(id) {
  return Buffer.from(id).reverse().toString("hex").toUpperCase();  // minisign shows it most significant first
}

function makeKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = Buffer.from(publicKey.export({ format: "jwk" }).x, "base64url");
  const id = randomBytes(8);
  const file = `untrusted comment: minisign public key: ${keyIdHex(id)}\n` +
    `${Buffer.concat([Buffer.from("Ed"), id, raw]).toString("base64")}\n`;
  return { id, privateKey, publicKeyB64: Buffer.from(file).toString("base64") };
}

function loadKey(dir) {
  const saved = JSON.parse(readFileSync(join(dir, "updater.key"), "utf8"));
  return {
    id: Buffer.from(saved.keyId, "hex").reverse(),
    privateKey: createPrivateKey(saved.privateKey),
    publicKeyB64: saved.publicKey,
  };
}

// The minisign signature file of data, prehashed ("ED") as current minisign does.
export function signatureFile(key, data, fileName) {
  const digest = createHash("blake2b512").update(data).digest();
  const sig = sign(null, digest, key.privateKey);
  const trusted = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:${fileName}\thashed`;
  const global = sign(null, Buffer.concat([sig, Buffer.from(trusted)]), key.privateKey);
  return `untrusted comment: signature from brevalon development key\n` +
    `${Buffer.concat([Buffer.from("ED"), key.id, sig]).toString("base64")}\n` +
    `trusted comment: ${trusted}\n${global.toString("base64")}\n`;
}

function linuxTarget() {
  return { x64: "linux-x86_64", arm64: "linux-aarch64", ia32: "linux-i686", arm: "linux-armv7" }[arch()] ?? `linux-${arch()}`;
}

function manifest({ version, notes, url, signature, flat }) {
  const release = { version, notes, pub_date: new Date().toISOString() };
  const entry = { url, signature: Buffer.from(signature).toString("base64") };
  return JSON.stringify(flat ? { ...release, ...entry } : { ...release, platforms: { [linuxTarget()]: entry } }, null, 2) + "\n";
}

function keygen(argv) {
  const { values } = parseArgs({ args: argv, options: { dir: { type: "string", default: "devbackend/certs" }, force: { type: "boolean" } } });
  const dir = resolve(values.dir);
  if (existsSync(join(dir, "updater.key")) && !values.force) return;
  mkdirSync(dir, { recursive: true });
  const key = makeKey();
  const saved = {
    keyId: keyIdHex(key.id),
    privateKey: key.privateKey.export({ format: "pem", type: "pkcs8" }),
    publicKey: key.publicKeyB64,
  };
  writeFileSync(join(dir, "updater.key"), JSON.stringify(saved, null, 2) + "\n", { mode: 0o600 });
  chmodSync(join(dir, "updater.key"), 0o600);
  writeFileSync(join(dir, "updater.pub.b64"), key.publicKeyB64 + "\n");
  console.log(`development update key ${saved.keyId} written to ${dir}`);
}

function signRelease(argv) {
  const { values } = parseArgs({
    args: argv,
    options: {
      file: { type: "string" },
      version: { type: "string" },
      notes: { type: "string", default: "" },
      url: { type: "string" },
      "key-dir": { type: "string", default: "devbackend/certs" },
      out: { type: "string", default: "devbackend/releases" },
      flat: { type: "boolean" },
    },
  });
  if (!values.file || !values.version) throw new Error("sign needs --file and --version");
  const out = resolve(values.out);
  const name = basename(values.file);
  const base = process.env.BREVALON_DEV_BACKEND_URL ?? "https://localhost:8443";
  // Where the development backend serves the release folder.
  const url = values.url ?? `${base}/api/desktop/releases/${encodeURIComponent(name)}`;
  const data = readFileSync(values.file);
  mkdirSync(out, { recursive: true });
  if (resolve(values.file) !== join(out, name)) copyFileSync(values.file, join(out, name));

  const sig = signatureFile(loadKey(resolve(values["key-dir"])), data, name);
  writeFileSync(join(out, `${name}.minisig`), sig);
  const common = { version: values.version, notes: values.notes, url, flat: values.flat };
  writeFileSync(join(out, "latest.json"), manifest({ ...common, signature: sig }));
  writeFileSync(join(out, "latest-wrong-key.json"), manifest({ ...common, signature: signatureFile(makeKey(), data, name) }));
  console.log(`release ${values.version} signed: ${join(out, "latest.json")} (download ${url})`);
}

const [command, ...rest] = process.argv.slice(2);
try {
  if (command === "keygen") keygen(rest);
  else if (command === "sign") signRelease(rest);
  else {
    console.error("usage: dev-release.mjs keygen [--dir d] [--force] | sign --file f --version v [--notes n] [--url u] [--key-dir d] [--out d] [--flat]");
    process.exit(2);
  }
} catch (e) {
  console.error(String(e.message ?? e));
  process.exit(1);
}
