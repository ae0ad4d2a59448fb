// The release's software bill of materials, in CycloneDX 1.6 JSON, on standard output:
//
//   node scripts/lib/sbom.mjs DIR
//
// DIR holds a release: its artifacts, the record of its build (fem1d-VERSION.buildinfo.json)
// and SHA256SUMS. Every file SHA256SUMS lists is a component, with its SHA-256; an executable
// artifact holds the libraries third-party.json gives it, with the version and source of the
// Debian packages of the system that built it. The same inputs give the same bytes.
import "./cli.mjs";
import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { held as libraries, table } from "./notices.mjs";

const dir = process.argv[2],
  help = ["-h", "--help"].includes(dir);
if (process.argv.length !== 3 || help) {
  (help ? console.log : console.error)("usage: node scripts/lib/sbom.mjs DIR");
  process.exit(help ? 0 : 2);
}

const sums = (await readFile(path.join(dir, "SHA256SUMS"), "utf8"))
  .trim()
  .split("\n")
  .map((line) => line.match(/^([0-9a-f]{64}) [ *](.+)$/).slice(1));
const recordName = sums.map(([, name]) => name).find((name) => name.endsWith(".buildinfo.json"));
const record = JSON.parse(await readFile(path.join(dir, recordName), "utf8"));
const { version, sourceDateEpoch: epoch } = record;

// component ARTIFACT LIBRARY BUILD BINARY: LIBRARY, an entry of third-party.json's with its
// "how", as the package BINARY of the system of BUILD gave it to ARTIFACT.
function component(artifact, library, build, binary) {
  const found = build.packages.find((known) => known.package === binary);
  if (!found)
    throw new Error(
      `${recordName} names no package ${binary} of ${build.system}, which ${artifact} holds`
    );
  const { source, version: sourceVersion } =
    found.sources.find((from) => named(library.source)(from.source)) ?? {};
  if (!source) throw new Error(`${binary} is not built from ${library.source}`);
  const [bare, arch] = binary.split(":");
  // A glibc's source is in the release; the other sources are Debian's source packages.
  const dsc = `glibc-source/${source}_${sourceVersion.replace(/^\d+:/, "")}.dsc`;
  const where = sums.some(([, file]) => file === dsc)
    ? dsc
    : `https://sources.debian.org/src/${source}/${sourceVersion}/`;
  return {
    type: "library",
    "bom-ref": `${artifact}#${library.id}`,
    name: library.name,
    version: sourceVersion,
    description:
      `${table.how[library.how].label}, ` +
      `from the package ${bare} ${found.version} of ${build.system}`,
    licenses: [{ expression: library.licence }],
    purl:
      `pkg:deb/debian/${encodeURIComponent(bare)}@${encodeURIComponent(found.version)}` +
      `?${arch ? `arch=${arch}&` : ""}distro=${build.distro}`,
    externalReferences: [{ type: "source-distribution", url: where }]
  };
}

// The Linux targets, as scripts/linux-targets lists them: triplet, Debian's name...
const targets = (await readFile(new URL("../linux-targets", import.meta.url), "utf8"))
  .split("\n")
  .filter((line) => line && !line.startsWith("#"))
  .map((line) => line.split(/\s+/));
// named PATTERN: whether a Debian package's name is PATTERN, a name of third-party.json, in
// which * stands for a version number (gcc-*: gcc-12, gcc-14).
const named = (pattern) => (name) =>
  new RegExp(`^${pattern.replace(/[.+]/g, "\\$&").replace(/\*/g, "[0-9.]+")}$`).test(name);

// linuxPackage BUILD NAME ARCH: the package NAME for ARCH of a Linux build system: its own
// CPU's, the cross one, or one for every CPU (Eigen's headers); one, or an error.
function linuxPackage(build, name, arch) {
  for (const pattern of [`${name}:${arch}`, `${name}-${arch}-cross`, name]) {
    const found = build.packages.map((known) => known.package).filter(named(pattern));
    if (found.length > 1)
      throw new Error(`${build.system} holds several packages ${pattern}: ${found.join(", ")}`);
    if (found.length) return found[0];
  }
  return `${name}:${arch}`;
}

// held NAME: the components of the file NAME of the release: the libraries of an executable
// artifact, from the packages of the system that built it; none for the source, the record
// of the build and glibc's source. A file of another kind, or an executable artifact that
// third-party.json gives no library, stops the bill of materials: it would describe the
// file wrongly.
function held(name) {
  const archive = name.match(/^fem1d-[^-]+-(.+)\.tar\.gz$/);
  const target = archive && targets.find(([triplet]) => triplet === archive[1]);
  const deb = name.match(/^fem1d_[^_]+_(.+)\.deb$/);
  // A Linux wheel's platform tags end in the CPU's name in Python's, the last of the line.
  const wheel = name.match(/^fem1d-[^-]+-py3-none-(.+)\.whl$/)?.[1];
  const wheelTarget = wheel && targets.find((line) => wheel.endsWith(`_${line.at(-1)}`));
  const [artifact, arch] = target
    ? ["linux", target[1]]
    : wheelTarget
      ? ["linux", wheelTarget[1]]
      : wheel === "win_amd64"
        ? ["windows"]
        : deb
          ? ["deb", deb[1]]
          : name.endsWith("-w64-mingw32.zip")
            ? ["windows"]
            : name.endsWith(".html")
              ? ["page"]
              : name.endsWith(".tgz")
                ? ["npm"]
                : [];
  if (!artifact) {
    if (/^fem1d-[^-_]+\.(tar\.gz|buildinfo\.json)$/.test(name) || name.startsWith("glibc-source/"))
      return [];
    throw new Error(
      `${name} is a file of the release that the bill of materials cannot describe: ` +
        "scripts/lib/sbom.mjs knows no such artifact"
    );
  }
  const build = record.builds.find((known) => known.files.includes(name));
  if (!build) throw new Error(`${recordName} names no build that made ${name}`);
  const parts = libraries(artifact).map((library) =>
    component(
      name,
      library,
      build,
      arch ? linuxPackage(build, library.package, arch) : library.package
    )
  );
  if (!parts.length)
    throw new Error(`${name}: third-party.json names no library that ${artifact} holds`);
  return parts;
}

// A name-based (version 5) UUID of the checksums: the same release, the same serial number.
const hash = createHash("sha1")
  .update(Buffer.from("6ba7b8119dad11d180b400c04fd430c8", "hex"))
  .update(`fem1d ${version}\n${sums.map((sum) => sum.join("  ")).join("\n")}`)
  .digest("hex");
const uuid = [
  hash.slice(0, 8),
  hash.slice(8, 12),
  `5${hash.slice(13, 16)}`,
  ((parseInt(hash.slice(16, 18), 16) & 0x3f) | 0x80).toString(16) + hash.slice(18, 20),
  hash.slice(20, 32)
].join("-");

const bom = {
  bomFormat: "CycloneDX",
  specVersion: "1.6",
  serialNumber: `urn:uuid:${uuid}`,
  version: 1,
  metadata: {
    timestamp: new Date(epoch * 1000).toISOString().replace(/\.000Z$/, "Z"),
    component: {
      type: "application",
      "bom-ref": "fem1d",
      name: "fem1d",
      version,
      licenses: [{ license: { id: "MIT" } }]
    }
  },
  components: sums.map(([sha256, name]) => {
    const parts = held(name);
    return {
      type: "file",
      "bom-ref": name,
      name,
      hashes: [{ alg: "SHA-256", content: sha256 }],
      ...(parts.length ? { components: parts } : {})
    };
  })
};
process.stdout.write(`${JSON.stringify(bom, null, 2)}\n`);
