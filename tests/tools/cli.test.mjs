// The project's Node and Python tools, tests' tools too, as a user meets them: each answers
// --help with its usage and status 0, and a missing input with one line that names it and a
// non-zero status, no stack trace. None needs its npm packages for either. A tool is a tracked
// module that reads its arguments; one without a case below fails.
//
//   node --test tests/tools/
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
// tool FILE ARG...: FILE run by Node, or Python's python3.
const tool = (file, ...args) =>
  spawnSync(file.endsWith(".py") ? "python3" : process.execPath, [file, ...args], {
    cwd: root,
    encoding: "utf8"
  });
// Not tools: python -m fem1d hands its arguments to fem1d, which reads none; cli.mjs reads
// only the name of the tool that imports it.
const launchers = ["python/fem1d/__main__.py", "scripts/lib/cli.mjs"];
const tools = spawnSync("git", ["ls-files", "*.mjs", "*.cjs", "*.py", ":!*.test.mjs"], {
  cwd: root
})
  .stdout.toString()
  .split("\n")
  .filter((file) => file && !launchers.includes(file))
  .filter((file) => /\bargv\b|argparse/.test(readFileSync(path.join(root, file), "utf8")));
// Each tool with the arguments that name a missing input; notices.mjs reads only the tree.
const missing = [
  ["tests/docs/md-links.mjs", "missing", "README.md"],
  ["tests/docs/md-links.mjs", ".", "missing.md"],
  ["bench/page.mjs", "missing.html", "1"],
  ["cmake/wasi-run.cjs", "missing.wasm"],
  ["scripts/lib/sbom.mjs", "missing"],
  ["scripts/lib/wheel.py", "missing.tar.gz", ".", "any"],
  ["scripts/lib/sbom.mjs", "--record", "missing", "1.0"],
  ["tests/sbom/check.mjs", "missing"],
  ["web/build-page.mjs", "missing.wasm", "1", "r", "m", "o", "l", "e", "n"],
  ["web/draw.mjs", "missing.txt"],
  ["web/draw.mjs", "--beyond", "missing.txt"],
  ["tests/npm/user.mjs", "missing.tgz", "tests/golden/report.txt"],
  ["tests/wheels/platforms.py", "missing", ".", "."],
  ["tests/wheels/user.py", "missing.whl", "missing-env", "tests/golden/report.txt"]
];

test("every tool answers --help with its usage", () => {
  assert.ok(tools.length > 5, `only ${tools.join(", ")}`);
  for (const file of tools) {
    const { status, stdout } = tool(file, "--help");
    assert.equal(status, 0, file);
    assert.match(stdout, /^usage: /, file);
  }
});

test("every tool answers a missing input in one line that names it", () => {
  const tried = new Set(missing.map(([file]) => file));
  assert.deepEqual(
    tools.filter((file) => !tried.has(file)),
    ["scripts/lib/notices.mjs"]
  );
  for (const [file, ...args] of missing) {
    const { status, stderr } = tool(file, ...args);
    const what = `${file} ${args.join(" ")}`;
    assert.notEqual(status, 0, what);
    assert.equal(stderr.trimEnd().split("\n").length, 1, `${what}: ${stderr}`);
    assert.match(stderr, /missing/, what);
  }
});

test("a tool run without its npm packages names the one missing in one line", () => {
  // A copy of check.mjs away from any node_modules, given the inputs it reads before them.
  const dir = mkdtempSync(path.join(tmpdir(), "fem1d-cli-"));
  copyFileSync(path.join(root, "tests/sbom/check.mjs"), path.join(dir, "check.mjs"));
  writeFileSync(path.join(dir, "SHA256SUMS"), `${"0".repeat(64)}  f.cdx.json\n`);
  for (const file of ["f.cdx.json", "f.buildinfo.json"]) writeFileSync(path.join(dir, file), "{}");
  const { status, stderr } = spawnSync(process.execPath, [path.join(dir, "check.mjs"), dir], {
    encoding: "utf8",
    env: { ...process.env, FEM1D_SOURCE_DIR: root }
  });
  rmSync(dir, { recursive: true });
  assert.notEqual(status, 0);
  assert.equal(stderr.trimEnd().split("\n").length, 1, stderr);
  assert.match(stderr, /@cyclonedx\/cyclonedx-library/);
});

test("a tool given a folder for its input file says so in one line", () => {
  const { status, stderr } = tool("web/draw.mjs", "tests");
  assert.notEqual(status, 0);
  assert.equal(stderr.trimEnd().split("\n").length, 1, stderr);
  assert.match(stderr, /EISDIR/);
});
