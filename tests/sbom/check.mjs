// Checks the bill of materials of a release:
//
//   node tests/sbom/check.mjs DIR
//
// DIR holds the release. Its fem1d-VERSION.cdx.json must be valid CycloneDX 1.6 (the
// schema, as @cyclonedx/cyclonedx-library validates it), its licences SPDX expressions;
// it must name every other file of SHA256SUMS with the same SHA-256, and no other; and each
// executable must hold the libraries that third-party.json says it holds, one each, each with
// a version, a licence and its source, a Debian package of the system that built it, as the
// record of the build (fem1d-VERSION.buildinfo.json) has it, or a file of the release; the
// record gives each file's artifact. FEM1D_SOURCE_DIR is the project, where this file is a
// copy elsewhere.
import { readFile } from "node:fs/promises";
import path from "node:path";
import { pathToFileURL } from "node:url";

const dir = process.argv[2],
  help = ["-h", "--help"].includes(dir);
if (process.argv.length !== 3 || help) {
  (help ? console.log : console.error)("usage: node tests/sbom/check.mjs DIR");
  process.exit(help ? 0 : 2);
}
const faults = [];
const project = process.env.FEM1D_SOURCE_DIR ?? new URL("../..", import.meta.url).pathname;
await import(pathToFileURL(path.join(project, "scripts/lib/cli.mjs")));
const { libraries } = JSON.parse(await readFile(path.join(project, "third-party.json"), "utf8"));

const sums = new Map(
  (await readFile(path.join(dir, "SHA256SUMS"), "utf8"))
    .trim()
    .split("\n")
    .map((line) =>
      line
        .match(/^([0-9a-f]{64}) [ *](.+)$/)
        .slice(1)
        .reverse()
    )
);
const name = [...sums.keys()].find((file) => file.endsWith(".cdx.json"));
if (!name) {
  console.error(`tests/sbom/check.mjs: ${dir}/SHA256SUMS lists no bill of materials (*.cdx.json)`);
  process.exit(1);
}
const text = await readFile(path.join(dir, name), "utf8");
const record = JSON.parse(
  await readFile(path.join(dir, name.replace(/\.cdx\.json$/, ".buildinfo.json")), "utf8")
);
// Imported once the inputs are read, so that --help and a missing input need no npm ci.
const { Validation } = await import("@cyclonedx/cyclonedx-library");
const { default: parse } = await import("spdx-expression-parse");

// CycloneDX 1.6, by the name the library gives that version.
const errors = await new Validation.JsonStrictValidator("1.6").validate(text);
if (errors) faults.push(`not valid CycloneDX 1.6: ${JSON.stringify(errors, null, 1)}`);
const bom = JSON.parse(text);

// The files: every one of SHA256SUMS but the BOM itself, with its checksum.
const files = new Map((bom.components ?? []).map((file) => [file.name, file]));
const refs = (bom.components ?? []).flatMap((file) => [file, ...(file.components ?? [])]);
const repeated = refs.map((ref) => ref["bom-ref"]).filter((ref, i, all) => all.indexOf(ref) !== i);
if (repeated.length) faults.push(`bom-refs named more than once: ${repeated.join(", ")}`);
for (const [file, sha256] of sums) {
  if (file === name) continue;
  const listed = files.get(file)?.hashes?.find((hash) => hash.alg === "SHA-256")?.content;
  if (listed !== sha256)
    faults.push(`${file}: SHA-256 ${listed ?? "missing"}, SHA256SUMS says ${sha256}`);
}
for (const file of files.keys()) {
  if (!sums.has(file) || file === name) faults.push(`${file} is not a file of SHA256SUMS`);
}

// What each executable holds, by the artifact of third-party.json the record of the build
// lists it as; a file of no artifact (the source, the record) and glibc's source hold no
// library. A file the record does not list is refused.
for (const file of files.values()) {
  const held = file.components ?? [];
  const made = file.name.startsWith("glibc-source/")
    ? {}
    : record.artifacts.find((artifact) => artifact.file === file.name);
  if (!made) {
    faults.push(`${file.name}: a file the record of the build does not list`);
    continue;
  }
  const kind = made.artifact ?? "none";
  const names = libraries
    .filter((library) => library.in[kind])
    .map((library) => library.name)
    .sort();
  if (kind !== "none" && !names.length)
    faults.push(`${file.name}: third-party.json names no library of ${kind}`);
  const found = held.map((library) => library.name).sort();
  if (JSON.stringify(found) !== JSON.stringify(names)) {
    faults.push(
      `${file.name} holds ${JSON.stringify(found)}, not one each of ${JSON.stringify(names)}`
    );
  }
  for (const library of held) {
    const what = `${file.name}: ${library.name}`;
    const entry = libraries.find((known) => known.name === library.name) ?? {};
    if (JSON.stringify(library.licenses) !== JSON.stringify([{ expression: entry.licence }]))
      faults.push(`${what}: its licence is not third-party.json's, ${entry.licence}`);
    if (!library.version) faults.push(`${what} has no version`);
    for (const { expression } of library.licenses ?? [{}]) {
      try {
        parse(expression);
      } catch {
        faults.push(`${what}: '${expression}' is not an SPDX licence expression`);
      }
    }
    // The Debian package it came from, as the record of the build that made the file has it.
    const purl = library.purl && new URL(library.purl);
    const [binary, version] =
      purl?.pathname
        .replace(/^deb\/debian\//, "")
        .split("@")
        .map(decodeURIComponent) ?? [];
    const arch = purl?.searchParams.get("arch");
    const known = record.packages.find(
      (known) =>
        known.package === (arch ? `${binary}:${arch}` : binary) && known.version === version
    );
    if (!known || purl.searchParams.get("distro") !== record.distro) {
      faults.push(`${what}: its package ${library.purl} is not one the record of its build holds`);
    }
    // Its version is that of the package's source that third-party.json names.
    const from = known?.sources.find((source) => source.version === library.version);
    if (known && !from)
      faults.push(`${what}: version ${library.version} is no source's of ${binary}`);
    // A CPU's file holds its CPU's packages: of its architecture, or cross ones for it.
    if (made.arch && (arch ?? made.arch) !== made.arch)
      faults.push(`${what}: its package is for ${arch}, the file for ${made.arch}`);
    if (made.arch && /-cross$/.test(binary) && !binary.endsWith(`-${made.arch}-cross`))
      faults.push(`${what}: its package ${binary} is another CPU's`);
    const source = library.externalReferences?.find(
      (ref) => ref.type === "source-distribution"
    )?.url;
    // A glibc's source is the release's own (but in a trial release that misses some of it);
    // the others are Debian's source packages.
    const glibc = entry.id === "glibc";
    const released = source?.startsWith("glibc-source/") && sums.has(source);
    const web = source?.startsWith("https://");
    if (!(glibc ? released || (web && sums.has("glibc-source/MISSING")) : web))
      faults.push(`${what}: its source is '${source}'`);
  }
}

if (faults.length) {
  console.error(`${name}:\n${faults.join("\n")}`);
  process.exit(1);
}
console.log(
  `${name}: valid CycloneDX ${bom.specVersion}; names the ${files.size} other files of SHA256SUMS with their SHA-256, and the libraries of ${[...files.values()].filter((file) => file.components).length} executables`
);
