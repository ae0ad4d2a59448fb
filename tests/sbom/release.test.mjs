// Checks a release as a whole. SHA256SUMS lists every file of it, with the right checksum;
// its signature, SHA256SUMS.asc, verifies with the public key alone (Debian's sqv), and a
// changed SHA256SUMS is refused by it, a changed file by the checksums. glibc-source/ holds
// the source package of each glibc the record of the build names, and no other (or, in a
// trial release, names it in glibc-source/MISSING). The bill of
// materials passes check.mjs; on altered copies of the release, a checksum that disagrees
// with SHA256SUMS fails the check, and a file the record does not list stops the bill of
// materials (scripts/lib/sbom.mjs) and fails the check of one that names it, each with a
// message naming the file; the bill of materials takes its version and time from the record,
// and made again from the release it is the same bytes.
//
//   FEM1D_RELEASE=DIR FEM1D_CERT=CERT node --test tests/sbom/
//
// FEM1D_RELEASE is the release's folder, FEM1D_CERT the file of the public key that signed
// it; FEM1D_SOURCE_DIR the project, where this file is a copy elsewhere.
import { after, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { appendFile, copyFile, mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const release = process.env.FEM1D_RELEASE;
assert.ok(release, "FEM1D_RELEASE names no release");
const project = process.env.FEM1D_SOURCE_DIR ?? fileURLToPath(new URL("../..", import.meta.url));
const check = fileURLToPath(new URL("check.mjs", import.meta.url));
const sbom = path.join(project, "scripts/lib/sbom.mjs");
const names = await readdir(release);
const bomName = names.find((name) => name.endsWith(".cdx.json"));
const recordName = names.find((name) => name.endsWith(".buildinfo.json"));
const page = names.find((name) => name.endsWith(".html"));
const sums = await readFile(path.join(release, "SHA256SUMS"), "utf8");

// run SCRIPT DIR: SCRIPT's status and messages, run on the release in DIR.
function run(script, dir) {
  const { status, stdout, stderr } = spawnSync(process.execPath, [script, dir], {
    encoding: "utf8",
    env: { ...process.env, FEM1D_SOURCE_DIR: project }
  });
  return { status, stdout, stderr };
}

// altered NAMES: a new folder with these files of the release, deleted when the tests end.
const made = [];
after(() => Promise.all(made.map((dir) => rm(dir, { recursive: true, force: true }))));
async function altered(...files) {
  const dir = await mkdtemp(path.join(tmpdir(), "fem1d-sbom-"));
  made.push(dir);
  for (const name of files) await copyFile(path.join(release, name), path.join(dir, name));
  return dir;
}

// files DIR: the files below DIR, by their paths from it.
async function files(dir) {
  return (await readdir(dir, { recursive: true, withFileTypes: true }))
    .filter((entry) => entry.isFile())
    .map((entry) => path.relative(dir, path.join(entry.parentPath ?? entry.path, entry.name)));
}

test("SHA256SUMS lists every file of the release, each with its checksum", async () => {
  const listed = sums
    .trim()
    .split("\n")
    .map((line) => line.slice(66))
    .sort();
  const held = (await files(release)).filter((name) => !/^SHA256SUMS/.test(name)).sort();
  assert.deepEqual(listed, held);
  const { status, stderr } = spawnSync("sha256sum", ["-c", "--strict", "--quiet", "SHA256SUMS"], {
    cwd: release,
    encoding: "utf8"
  });
  assert.equal(status, 0, stderr);
});

test("the signature verifies with the public key alone, and refuses a changed SHA256SUMS", async () => {
  const sqv = (dir) =>
    spawnSync(
      "sqv",
      [
        "--keyring",
        process.env.FEM1D_CERT,
        path.join(dir, "SHA256SUMS.asc"),
        path.join(dir, "SHA256SUMS")
      ],
      { encoding: "utf8" }
    );
  const good = sqv(release);
  assert.equal(good.status, 0, good.stderr);
  const dir = await altered("SHA256SUMS", "SHA256SUMS.asc", page);
  await appendFile(path.join(dir, "SHA256SUMS"), `${"0".repeat(64)}  fem1d-extra.tar.gz\n`);
  assert.notEqual(sqv(dir).status, 0, "sqv took a changed SHA256SUMS");
  await copyFile(path.join(release, "SHA256SUMS"), path.join(dir, "SHA256SUMS"));
  await appendFile(path.join(dir, page), "<!-- changed -->\n");
  const changed = spawnSync("sha256sum", ["--ignore-missing", "-c", "--quiet", "SHA256SUMS"], {
    cwd: dir
  });
  assert.notEqual(changed.status, 0, `sha256sum took a changed ${page}`);
});

test("glibc-source/ holds the source of each glibc the record of the build names, and no other", async () => {
  const record = JSON.parse(await readFile(path.join(release, recordName), "utf8"));
  assert.ok(
    record.glibcSources.some(({ source }) => source === "glibc"),
    "the record names no glibc"
  );
  const named = record.glibcSources.map(
    ({ source, version }) => `${source}_${version.replace(/^\d+:/, "")}.dsc`
  );
  // A trial release names in MISSING what the Debian archive did not serve.
  const held = await readdir(path.join(release, "glibc-source"));
  const missing = held.includes("MISSING")
    ? (await readFile(path.join(release, "glibc-source", "MISSING"), "utf8")).trim().split("\n")
    : [];
  const dsc = [...held, ...missing].filter((name) => name.endsWith(".dsc"));
  assert.deepEqual(dsc.sort(), named.sort());
  console.log(
    `glibc-source/: ${dsc.join(" ")}${missing.length ? `; MISSING names ${missing.length} files` : ""}`
  );
});

test("the release's bill of materials passes the check", () => {
  const { status, stdout, stderr } = run(check, release);
  assert.equal(status, 0, stderr);
  console.log(stdout.trim());
});

test("a checksum that disagrees with SHA256SUMS fails the check, naming the file", async () => {
  const dir = await altered(bomName, recordName);
  const changed = sums.replace(new RegExp(`^[0-9a-f]{64}(?= [ *]${page}$)`, "m"), "0".repeat(64));
  assert.notEqual(changed, sums, `SHA256SUMS lists no ${page}`);
  await writeFile(path.join(dir, "SHA256SUMS"), changed);
  const { status, stderr } = run(check, dir);
  assert.equal(status, 1);
  assert.match(stderr, new RegExp(`${page}: SHA-256 [0-9a-f]{64}, SHA256SUMS says 0{64}`));
});

test("a file the record does not list stops the bill of materials and fails the check", async () => {
  const unknown = "fem1d-9.9.9-x86_64-unknown-freebsd.tar.gz";
  const sum = createHash("sha256").update("").digest("hex");
  const line = `${sum}  ${unknown}\n`;

  const bare = await altered(recordName);
  await writeFile(path.join(bare, unknown), "");
  const recordSum = createHash("sha256")
    .update(await readFile(path.join(bare, recordName)))
    .digest("hex");
  await writeFile(path.join(bare, "SHA256SUMS"), `${recordSum}  ${recordName}\n${line}`);
  const made = run(sbom, bare);
  assert.equal(made.status, 1);
  assert.match(
    made.stderr,
    new RegExp(`${unknown} is a file of the release that ${recordName} does not list`)
  );

  const named = await altered(bomName, recordName, "SHA256SUMS");
  const bom = JSON.parse(await readFile(path.join(named, bomName), "utf8"));
  bom.components.push({
    type: "file",
    "bom-ref": unknown,
    name: unknown,
    hashes: [{ alg: "SHA-256", content: sum }]
  });
  await writeFile(path.join(named, bomName), JSON.stringify(bom));
  await appendFile(path.join(named, "SHA256SUMS"), line);
  const checked = run(check, named);
  assert.equal(checked.status, 1);
  assert.match(
    checked.stderr,
    new RegExp(`${unknown}: a file the record of the build does not list`)
  );
});

test("the bill of materials names the version and the time of the record of the build", async () => {
  const dir = await altered(recordName);
  const record = JSON.parse(await readFile(path.join(dir, recordName), "utf8"));
  const other = { ...record, version: "9.9.9", sourceDateEpoch: 86400 };
  await writeFile(path.join(dir, recordName), JSON.stringify(other));
  const recordSum = createHash("sha256")
    .update(await readFile(path.join(dir, recordName)))
    .digest("hex");
  await writeFile(path.join(dir, "SHA256SUMS"), `${recordSum}  ${recordName}\n`);
  const made = run(sbom, dir);
  assert.equal(made.status, 0, made.stderr);
  const { metadata } = JSON.parse(made.stdout);
  assert.equal(metadata.component.version, "9.9.9");
  assert.equal(metadata.timestamp, "1970-01-02T00:00:00Z");
});

test("the bill of materials, made twice more from the release, is the same bytes", async () => {
  const dir = await altered(recordName);
  const listed = sums.split("\n").filter((line) => !line.endsWith(`  ${bomName}`));
  await writeFile(path.join(dir, "SHA256SUMS"), listed.join("\n"));
  const [first, second] = [run(sbom, dir), run(sbom, dir)];
  assert.equal(first.status, 0, first.stderr);
  assert.equal(first.stdout, second.stdout);
  assert.equal(first.stdout, await readFile(path.join(release, bomName), "utf8"));
});
