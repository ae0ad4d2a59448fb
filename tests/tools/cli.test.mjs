// The project's Node tools, as a user meets them: each answers --help with its usage and
// status 0, and a missing input with one line that names it and a non-zero status, no
// stack trace. None needs its npm packages for either.
//
//   node --test tests/tools/
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const node = (...args) => spawnSync(process.execPath, args, { cwd: root, encoding: "utf8" });
// The tools: the tracked modules that print a usage, the tests aside.
const tools = spawnSync("git", ["ls-files", "*.mjs", "*.cjs", ":!*.test.mjs"], { cwd: root })
  .stdout.toString()
  .split("\n")
  .filter((file) => file && readFileSync(path.join(root, file), "utf8").includes("usage:"));
// Each tool with the arguments that name a missing input; notices.mjs reads only the tree.
const missing = [
  ["tests/docs/md-links.mjs", "missing", "README.md"],
  ["tests/docs/md-links.mjs", ".", "missing.md"],
  ["bench/page.mjs", "missing.html", "1"],
  ["cmake/wasi-run.cjs", "missing.wasm"],
  ["scripts/lib/sbom.mjs", "missing"],
  ["scripts/lib/sbom.mjs", "--record", "missing", "1.0"],
  ["tests/sbom/check.mjs", "missing"],
  ["web/build-page.mjs", "missing.wasm", "1", "r", "m", "o", "l", "e", "n"],
  ["web/draw.mjs", "missing.txt"],
  ["web/draw.mjs", "--beyond", "missing.txt"]
];

test("every Node tool answers --help with its usage", () => {
  assert.ok(tools.length > 5, `only ${tools.join(", ")}`);
  for (const tool of tools) {
    const { status, stdout } = node(tool, "--help");
    assert.equal(status, 0, tool);
    assert.match(stdout, /^usage: /, tool);
  }
});

test("every Node tool answers a missing input in one line that names it", () => {
  const tried = new Set(missing.map(([tool]) => tool));
  assert.deepEqual(
    tools.filter((tool) => !tried.has(tool)),
    ["scripts/lib/notices.mjs"]
  );
  for (const [tool, ...args] of missing) {
    const { status, stderr } = node(tool, ...args);
    const what = `node ${tool} ${args.join(" ")}`;
    assert.notEqual(status, 0, what);
    assert.equal(stderr.trimEnd().split("\n").length, 1, `${what}: ${stderr}`);
    assert.match(stderr, /missing/, what);
  }
});
