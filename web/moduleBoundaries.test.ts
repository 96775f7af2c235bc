import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join, relative, resolve } from "node:path";
import ts from "typescript";
import { describe, expect, it } from "vitest";

const root = resolve(__dirname);

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return entry.name === "node_modules" ? [] : sources(path);
    return /\.(ts|tsx)$/.test(entry.name) && !entry.name.endsWith(".d.ts") ? [path] : [];
  });
}

function resolveLocal(from: string, specifier: string): string | null {
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
    try {
      if (statSync(candidate).isFile()) return candidate;
    } catch {
      // not this one
    }
  }
  return null;
}

const isTest = (path: string) => /\.test\.tsx?$/.test(path) || path.endsWith("test-setup.ts");

describe("module boundaries", () => {
  // Types and logic live in .ts modules; a view (.tsx) may use them, never the other way
  // round, so logic and its tests load no component.
  it("no module of logic imports a view, not even for a type", () => {
    const offending = sources(root)
      .filter((path) => path.endsWith(".ts") && !isTest(path))
      .flatMap((path) =>
        ts
          .preProcessFile(readFileSync(path, "utf8"), true, true)
          .importedFiles.map((f) => f.fileName)
          .filter((specifier) => specifier.startsWith("."))
          .map((specifier) => resolveLocal(path, specifier))
          .filter((target): target is string => target?.endsWith(".tsx") ?? false)
          .map((target) => `${relative(root, path)} -> ${relative(root, target)}`),
      );
    expect(offending).toEqual([]);
  });
});
