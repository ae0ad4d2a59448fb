// `cmake --install` and the target uninstall of a build without a preset, which is optimised:
// into a fresh prefix, twice into one prefix, and with DESTDIR, the uninstall leaves the prefix
// as it was found (with DESTDIR, the same prefix outside it too); a file and a hidden file of
// the user's in a folder the install made stay, with that folder; and before any install, the
// uninstall is refused. Each install's fem1d prints the report, man finds its page from PATH,
// and its documents are the tree's: the licence, the notices and the texts of the libraries
// linked in.
//
//   node --test tests/docs/
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
  writeFileSync
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const work = mkdtempSync(path.join(tmpdir(), "fem1d install "));
const build = path.join(work, "build");
after(() => rmSync(work, { recursive: true, force: true }));

// cmake ARGS: its status and output, with ENV added to the environment.
function cmake(args, env = {}) {
  const done = spawnSync("cmake", args, { encoding: "utf8", env: { ...process.env, ...env } });
  return { status: done.status, said: done.stdout + done.stderr };
}
const install = (prefix, env) => cmake(["--install", build, "--prefix", prefix], env);
const uninstall = (env) => cmake(["--build", build, "--target", "uninstall"], env);
// The files and folders below DIR, or none if there is no DIR.
const below = (dir) =>
  existsSync(dir)
    ? spawnSync("find", [dir], { encoding: "utf8" }).stdout.split("\n").filter(Boolean).sort()
    : [];

const tree = (file) => readFileSync(path.join(root, file));
const run = (command, args, options) =>
  spawnSync(command, args, { encoding: "utf8", ...options }).stdout;
// The program, the manual page and the documents installed at TOP.
function installed(top) {
  assert.equal(run(path.join(top, "bin/fem1d")), tree("tests/golden/report.txt").toString());
  const page = path.join(top, "share/man/man1/fem1d.1");
  assert.deepEqual(readFileSync(page), tree("fem1d.1"));
  const env = { PATH: `${top}/bin:/usr/bin:/bin` };
  assert.equal(run("man", ["-w", "fem1d"], { env }).trim(), page);
  const doc = path.join(top, "share/doc/fem1d");
  assert.deepEqual(readFileSync(path.join(doc, "LICENSE")), tree("LICENSES/MIT.txt"));
  for (const file of ["THIRD-PARTY-NOTICES.md", "CHANGELOG.md"])
    assert.deepEqual(readFileSync(path.join(doc, file)), tree(file), file);
  const texts = run("node", [path.join(root, "scripts/lib/notices.mjs"), "--notices", "linux"]);
  const held = readdirSync(path.join(doc, "notices")).sort();
  assert.deepEqual(held, texts.split("\n").filter(Boolean).sort());
  for (const file of held)
    assert.deepEqual(readFileSync(path.join(doc, "notices", file)), tree(`notices/${file}`), file);
}

before(() => {
  const made = cmake(["-S", root, "-B", build, "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"]);
  assert.equal(made.status, 0, made.said);
  const built = cmake(["--build", build]);
  assert.equal(built.status, 0, built.said);
});

test("a build without a preset compiles main.cpp optimised", () => {
  const commands = JSON.parse(readFileSync(path.join(build, "compile_commands.json"), "utf8"));
  const main = commands.find((entry) => entry.file.endsWith("/main.cpp"));
  const levels = main.command.match(/ -O\S*/g) ?? [];
  assert.match(levels.at(-1) ?? "", /^ -O([1-3sz]|fast)?$/, main.command);
});

test("before any install, the uninstall is refused", () => {
  const { status, said } = uninstall();
  assert.notEqual(status, 0);
  assert.match(said, /nothing to uninstall/);
});

// Each case: its prefix below work, the installs, what the user adds, and the DESTDIR.
const cases = [
  { name: "a fresh prefix", prefix: "fresh/pre fix", installs: 1 },
  { name: "two installs into one prefix", prefix: "twice", installs: 2 },
  // The prefix below DESTDIR is that of a fem1d of the system's, which stays.
  { name: "an install with DESTDIR", prefix: "system", installs: 1, destdir: "staged" },
  {
    name: "a user's file, and a hidden one alone, in folders the install made",
    prefix: "mine",
    installs: 1,
    added: ["share/doc/fem1d/notes.txt", "share/man/man1/.hidden"]
  }
];
for (const { name, prefix, installs, destdir, added = [] } of cases) {
  test(`${name}: the uninstall leaves what it found and what the user added`, () => {
    const env = destdir ? { DESTDIR: path.join(work, destdir) } : {};
    const top = (destdir ? env.DESTDIR : "") + path.join(work, prefix);
    const system = path.join(work, prefix, "bin/fem1d");
    if (destdir) {
      mkdirSync(path.dirname(system), { recursive: true });
      writeFileSync(system, "the system's\n");
    }
    const found = below(top);
    for (let i = 0; i < installs; i++) {
      const done = install(path.join(work, prefix), env);
      assert.equal(done.status, 0, done.said);
    }
    installed(top);
    for (const file of added) writeFileSync(path.join(top, file), "the user's\n");
    const done = uninstall(env);
    assert.equal(done.status, 0, done.said);
    // What the user added stays, and with it each folder that holds it.
    const kept = added.flatMap((file) => {
      const paths = [path.join(top, file)];
      while (paths.at(-1) !== top) paths.push(path.dirname(paths.at(-1)));
      return paths;
    });
    const left = [...new Set([...found, ...kept])].sort();
    assert.deepEqual(below(top), left);
    for (const file of added)
      assert.equal(readFileSync(path.join(top, file), "utf8"), "the user's\n");
    if (destdir) assert.equal(readFileSync(system, "utf8"), "the system's\n");
  });
}
