// The project's shell scripts, as a user meets them: each answers --help with its usage and
// refuses an unknown option by name; scripts/release refuses, before any work, a folder that
// holds files, a checkout with changes, and an OUT that another release is making. With
// FEM1D_RELEASE set, releases into a new OUT: interrupted as Ctrl-C does, or killed, while a
// process runs in their Debian system, or failing in mmdebstrap, they leave nothing running or
// mounted, no file in their TMPDIR, and OUT as it was (a killed one, OUT.part beside it).
//
//   [FEM1D_RELEASE=1] node --test tests/tools/
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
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

test("scripts/release takes no folder that holds files, and leaves it as it was", () => {
  const home = path.join(work, "home");
  mkdirSync(path.join(home, "projects"), { recursive: true });
  writeFileSync(path.join(home, "notes.txt"), "keep me\n");
  const { status, stderr } = run(path.join(root, "scripts/release"), [home]);
  assert.notEqual(status, 0);
  assert.match(stderr, /holds files/);
  assert.equal(readFileSync(path.join(home, "notes.txt"), "utf8"), "keep me\n");
  assert.deepEqual(run("ls", ["-A", home]).stdout.split("\n").filter(Boolean), [
    "notes.txt",
    "projects"
  ]);
});

test("scripts/release refuses a checkout with changes, and an OUT another release is making", () => {
  const clone = path.join(work, "clone");
  assert.equal(run("git", ["clone", "-q", root, clone]).status, 0);
  const out = path.join(work, "out");
  // Another release has made OUT.part, its lock.
  mkdirSync(`${out}.part`);
  const held = run("scripts/release", [out], clone);
  assert.notEqual(held.status, 0);
  assert.match(held.stderr, new RegExp(`another scripts/release is making ${out}`));
  assert.deepEqual(readdirSync(`${out}.part`), []);
  assert.ok(!existsSync(out), `${out} was made`);
  writeFileSync(path.join(clone, "README.md"), "changed\n", { flag: "a" });
  const changed = run("scripts/release", [out], clone);
  assert.notEqual(changed.status, 0);
  assert.match(changed.stderr, /the checkout has changes/);
});

const skip = !process.env.FEM1D_RELEASE && "FEM1D_RELEASE is not set";
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// mmdebstrap BODY: a folder whose mmdebstrap is the shell script BODY.
function mmdebstrap(body) {
  const dir = mkdtempSync(path.join(work, "bin-"));
  writeFileSync(path.join(dir, "mmdebstrap"), `#!/bin/sh\n${body}\n`, { mode: 0o755 });
  return dir;
}
// A trial release into a new, empty OUT with that mmdebstrap and a TMPDIR of its own.
const releasing = (bin) => {
  const out = mkdtempSync(path.join(work, "out-")),
    tmp = mkdtempSync(path.join(work, "tmp-"));
  const options = {
    cwd: root,
    env: { ...process.env, PATH: `${bin}:${process.env.PATH}`, TMPDIR: tmp }
  };
  return { out, tmp, args: ["--allow-missing-source", out], options };
};
const mountedIn = (namespace) =>
  readdirSync("/proc").filter((pid) => {
    try {
      return /^\d+$/.test(pid) && readlinkSync(`/proc/${pid}/ns/mnt`) === namespace;
    } catch {
      return false;
    }
  });

for (const signal of ["SIGINT", "SIGKILL"]) {
  test(
    `scripts/release, sent ${signal} while a process runs in its Debian system, leaves nothing`,
    { skip },
    async () => {
      const ready = path.join(work, `ready-${signal}`);
      // Once a process runs in the system, "ready" links to a file it made, and it waits.
      const hook = `ln -s "$1/ready" ${ready} && chroot "$1" sh -c "touch /ready && exec sleep 600"`;
      const bin = mmdebstrap(`exec /usr/bin/mmdebstrap --essential-hook='${hook}' "$@"`);
      const { out, tmp, args, options } = releasing(bin);
      // In a process group of its own, which the signal goes to, as a terminal's Ctrl-C does.
      const child = spawn("./scripts/release", args, { ...options, detached: true });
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
      assert.notEqual(
        namespace,
        readlinkSync("/proc/self/ns/mnt"),
        "no mount namespace of its own"
      );
      process.kill(-child.pid, signal);
      await ended;
      for (let i = 0; i < 60 && mountedIn(namespace).length; i++) await sleep(1000);
      assert.deepEqual(mountedIn(namespace), [], "processes left running, or its mounts held");
      assert.deepEqual(readdirSync(out), [], "OUT holds files");
      // A killed release cannot clean up: its OUT.part and work folder stay, beside OUT.
      if (signal === "SIGKILL") assert.ok(existsSync(`${out}.part`), "no OUT.part");
      else assert.deepEqual([existsSync(`${out}.part`), readdirSync(tmp)], [false, []]);
    }
  );
}

test(
  "scripts/release, whose mmdebstrap fails, fails and leaves OUT and TMPDIR as they were",
  {
    skip
  },
  () => {
    const { out, tmp, args, options } = releasing(
      mmdebstrap('echo "mmdebstrap: failing on purpose" >&2\nexit 1')
    );
    const failed = spawnSync("./scripts/release", args, { ...options, encoding: "utf8" });
    assert.notEqual(failed.status, 0);
    assert.match(failed.stderr, /mmdebstrap: failing on purpose/);
    assert.deepEqual(
      [readdirSync(out), existsSync(`${out}.part`), readdirSync(tmp)],
      [[], false, []]
    );
  }
);
