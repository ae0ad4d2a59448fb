// The project's shell scripts, as a user meets them: each answers --help with its usage and
// refuses an unknown option by name; scripts/release refuses, before any work, a folder of
// files it did not make, a checkout with changes, and an OUT that another release holds, and
// an interrupt while it places its files leaves OUT as it was. With FEM1D_RELEASE, the folder
// of a release it made: a release interrupted as Ctrl-C does while a process runs in its
// Debian system, and one whose mmdebstrap fails, leave nothing running or mounted, no file in
// their TMPDIR, and that folder as it was.
//
//   [FEM1D_RELEASE=OUT] node --test tests/tools/
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import {
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const run = (command, args, cwd = root) => spawnSync(command, args, { cwd, encoding: "utf8" });
const work = mkdtempSync(path.join(tmpdir(), "fem1d-scripts-"));
after(() => rmSync(work, { recursive: true, force: true }));

// The executable scripts: tracked with mode 0755 and a shell's #! line.
const scripts = run("git", ["ls-files", "-s"])
  .stdout.split("\n")
  .filter((line) => line.startsWith("100755 "))
  .map((line) => line.split("\t")[1])
  .filter((file) =>
    /^#!.*\b(ba)?sh$/.test(readFileSync(path.join(root, file), "utf8").split("\n")[0])
  );

test("every script answers --help with its usage and refuses an unknown option by name", () => {
  assert.ok(scripts.length > 5, `only ${scripts.join(", ")}`);
  for (const script of scripts) {
    const help = run(path.join(root, script), ["--help"]);
    assert.equal(help.status, 0, `${script} --help: ${help.stderr}`);
    assert.match(help.stdout, /\S/, `${script} --help printed nothing`);
    const refused = run(path.join(root, script), ["--no-such-option"]);
    assert.notEqual(refused.status, 0, `${script} took --no-such-option`);
    assert.match(refused.stderr, /--no-such-option/, script);
  }
});

test("scripts/release takes no folder of files it did not make, and leaves it as it was", () => {
  const home = path.join(work, "home");
  mkdirSync(path.join(home, "projects"), { recursive: true });
  writeFileSync(path.join(home, "notes.txt"), "keep me\n");
  const { status, stderr } = run(path.join(root, "scripts/release"), [home]);
  assert.notEqual(status, 0);
  assert.match(stderr, /did not make/);
  assert.equal(readFileSync(path.join(home, "notes.txt"), "utf8"), "keep me\n");
  assert.deepEqual(run("ls", ["-A", home]).stdout.split("\n").filter(Boolean), [
    "notes.txt",
    "projects"
  ]);
});

test("scripts/release refuses a checkout with changes, and an OUT another release holds", () => {
  const clone = path.join(work, "clone");
  assert.equal(run("git", ["clone", "-q", root, clone]).status, 0);
  const out = path.join(work, "out");
  mkdirSync(out);
  writeFileSync(path.join(out, ".fem1d-release"), "");
  // The lock is taken as scripts/release takes it, by flock on its mark, while it runs.
  const held = run("flock", [path.join(out, ".fem1d-release"), "scripts/release", out], clone);
  assert.notEqual(held.status, 0);
  assert.match(held.stderr, new RegExp(`another scripts/release is writing into ${out}`));
  writeFileSync(path.join(clone, "README.md"), "changed\n", { flag: "a" });
  const changed = run("scripts/release", [out], clone);
  assert.notEqual(changed.status, 0);
  assert.match(changed.stderr, /the checkout has changes/);
});

// The files and folders below DIR, with each file's SHA-256.
const listing = (dir) =>
  run("find", [".", "-printf", "%y %p\\n"], dir)
    .stdout.split("\n")
    .filter(Boolean)
    .sort()
    .map((entry) =>
      entry[0] === "f"
        ? `${entry} ${createHash("sha256")
            .update(readFileSync(path.join(dir, entry.slice(2))))
            .digest("hex")}`
        : entry
    );

test("scripts/release, interrupted as Ctrl-C does while it places its files, leaves OUT as it was", async () => {
  // An OUT of an earlier release, the new files beside them, and an mv that waits 2 s.
  const out = path.join(work, "placed");
  mkdirSync(path.join(out, "glibc-source"), { recursive: true });
  writeFileSync(path.join(out, ".fem1d-release"), "");
  writeFileSync(path.join(out, "fem1d-old.txt"), "old\n");
  writeFileSync(path.join(out, "glibc-source", "glibc.dsc"), "old\n");
  const before = listing(out);
  const stage = mkdtempSync(path.join(out, ".fem1d-new."));
  writeFileSync(path.join(stage, "fem1d-new.txt"), "new\n");
  const slow = path.join(work, "slow-mv"),
    ready = path.join(work, "placing");
  mkdirSync(slow);
  const mv = run("sh", ["-c", "command -v mv"]).stdout.trim();
  writeFileSync(
    path.join(slow, "mv"),
    `#!/bin/sh\ntouch '${ready}' && sleep 2 && exec ${mv} "$@"\n`,
    {
      mode: 0o755
    }
  );
  // In a process group of its own, which the interrupt goes to, as a terminal's does.
  const placing = spawn(
    "bash",
    [
      "-c",
      'source scripts/lib/project.sh && source scripts/lib/release-builds.sh && out=$1 && place "$2"',
      "_",
      out,
      stage
    ],
    { cwd: root, detached: true, env: { ...process.env, PATH: `${slow}:${process.env.PATH}` } }
  );
  let said = "";
  placing.stderr.on("data", (data) => (said += data));
  const ended = new Promise((resolve) => placing.on("exit", (code) => resolve(code)));
  while (!existsSync(ready)) await new Promise((resolve) => setTimeout(resolve, 100));
  process.kill(-placing.pid, "SIGINT");
  assert.equal(await ended, 130, said);
  assert.deepEqual(listing(out), before);
});

const release = process.env.FEM1D_RELEASE;
const skip = !release && "FEM1D_RELEASE names no release";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// mmdebstrap BODY: a folder whose mmdebstrap is the shell script BODY.
function mmdebstrap(body) {
  const dir = mkdtempSync(path.join(work, "bin-"));
  writeFileSync(path.join(dir, "mmdebstrap"), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  return dir;
}
// A trial release into FEM1D_RELEASE with that mmdebstrap and a TMPDIR of its own.
const releasing = (bin, tmp) => ({
  cwd: root,
  env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, TMPDIR: tmp }
});
const mountedIn = (namespace) =>
  readdirSync("/proc").filter((pid) => {
    try {
      return /^\d+$/.test(pid) && readlinkSync(`/proc/${pid}/ns/mnt`) === namespace;
    } catch {
      return false;
    }
  });

test(
  "scripts/release, interrupted while a process runs in its Debian system, leaves nothing",
  { skip },
  async () => {
    const before = listing(release),
      tmp = mkdtempSync(path.join(work, "tmp-")),
      ready = path.join(work, "ready");
    // Once a process runs in the system, "ready" links to a file it made, and it waits.
    const hook = `ln -s "$1/ready" ${ready} && chroot "$1" sh -c "touch /ready && exec sleep 600"`;
    const bin = mmdebstrap(`exec /usr/bin/mmdebstrap --essential-hook='${hook}' "$@"`);
    const child = spawn("./scripts/release", ["--allow-missing-source", release], {
      ...releasing(bin, tmp),
      detached: true
    });
    after(() => {
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {}
    });
    let said = "";
    child.stderr.on("data", (data) => (said += data));
    let status = null;
    const ended = new Promise((resolve) => child.on("exit", (code) => resolve((status = code))));
    while (!existsSync(ready)) {
      assert.equal(status, null, `the release to be interrupted ended first:\n${said}`);
      await sleep(1000);
    }
    const sleeper = run("pgrep", ["-f", "^sleep 600$"]).stdout.split("\n")[0];
    const namespace = readlinkSync(`/proc/${sleeper}/ns/mnt`);
    assert.notEqual(namespace, readlinkSync("/proc/self/ns/mnt"), "no mount namespace of its own");
    process.kill(-child.pid, "SIGINT");
    await ended;
    for (let i = 0; i < 60 && mountedIn(namespace).length; i++) await sleep(1000);
    assert.deepEqual(mountedIn(namespace), [], "processes left running, or its mounts held");
    assert.deepEqual(listing(release), before);
    assert.deepEqual(readdirSync(tmp), []);
  }
);

test(
  "scripts/release, whose mmdebstrap fails, fails and leaves OUT and TMPDIR as they were",
  { skip },
  () => {
    const before = listing(release),
      tmp = mkdtempSync(path.join(work, "tmp-"));
    const bin = mmdebstrap('echo "mmdebstrap: failing on purpose" >&2\nexit 1');
    const failed = spawnSync("./scripts/release", ["--allow-missing-source", release], {
      ...releasing(bin, tmp),
      encoding: "utf8"
    });
    assert.notEqual(failed.status, 0);
    assert.match(failed.stderr, /mmdebstrap: failing on purpose/);
    assert.deepEqual(listing(release), before);
    assert.deepEqual(readdirSync(tmp), []);
  }
);
