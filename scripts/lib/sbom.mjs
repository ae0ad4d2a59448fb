// The release's record of its build, and its bill of materials in CycloneDX 1.6 JSON:
//
//   node scripts/lib/sbom.mjs --record BUILD_DIR VERSION
//   node scripts/lib/sbom.mjs DIR
//
// The record: BUILD_DIR's artifacts.tsv, packages.tsv and glibc-sources.txt (scripts/build-all),
// with this system, its CPUs, VERSION and SOURCE_DATE_EPOCH. The bill of DIR, a release: each
// file of its SHA256SUMS with its SHA-256; an executable holds the libraries third-party.json
// gives its artifact, from the build system's packages. The same inputs give the same bytes.
import "./cli.mjs";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { env } from "node:process";
import { held as libraries, table } from "./notices.mjs";

const args = process.argv.slice(2),
  help = ["-h", "--help"].includes(args[0]);
if (help || args.length !== (args[0] === "--record" ? 3 : 1)) {
  (help ? console.log : console.error)(
    "usage: node scripts/lib/sbom.mjs --record BUILD_DIR VERSION\n" +
      "       node scripts/lib/sbom.mjs DIR"
  );
  process.exit(help ? 0 : 2);
}
// lines FILE [OPTIONAL]: FILE's lines but empty ones; none if OPTIONAL and there is no FILE.
const lines = async (file, optional) =>
  (await readFile(file, "utf8").catch((error) => (optional ? "" : Promise.reject(error))))
    .split("\n")
    .filter(Boolean);

if (args[0] === "--record") {
  const [, dir, version] = args;
  const os = Object.fromEntries(
    (await lines("/etc/os-release"))
      .map((line) => line.split("="))
      .map(([k, v]) => [k, v.replace(/^"|"$/g, "")])
  );
  const dpkg = (...flags) =>
    execFileSync("dpkg", flags, { encoding: "utf8" }).split("\n").filter(Boolean);
  const record = {
    source: "fem1d",
    version,
    sourceDateEpoch: Number(env.SOURCE_DATE_EPOCH),
    system: os.PRETTY_NAME,
    distro: `${os.ID}-${os.VERSION_ID}`,
    architectures: [...dpkg("--print-architecture"), ...dpkg("--print-foreign-architectures")],
    glibcSources: (await lines(path.join(dir, "glibc-sources.txt"), true)).map((line) => {
      const [source, version] = line.split("=");
      return { source, version };
    }),
    artifacts: (await lines(path.join(dir, "artifacts.tsv"))).map((line) => {
      const [file, artifact, arch] = line
        .split("\t")
        .map((field) => (field === "-" ? null : field));
      return { file, artifact, arch };
    }),
    // Built-Using's "name (= version), ..." made a list of sources.
    packages: (await lines(path.join(dir, "packages.tsv"))).map((line) => {
      const [name, version, source, sourceVersion, builtUsing] = line.split("\t");
      const built = [...(builtUsing ?? "").matchAll(/([^ ,]+) \(= ([^)]+)\)/g)];
      return {
        package: name,
        version,
        sources: [
          { source, version: sourceVersion },
          ...built.map(([, s, v]) => ({ source: s, version: v }))
        ]
      };
    })
  };
  process.stdout.write(`${JSON.stringify(record, null, 2)}\n`);
  process.exit(0);
}

const dir = args[0];
const sums = (await readFile(path.join(dir, "SHA256SUMS"), "utf8"))
  .trim()
  .split("\n")
  .map((line) => line.match(/^([0-9a-f]{64}) [ *](.+)$/).slice(1));
const recordName = sums.map(([, name]) => name).find((name) => name.endsWith(".buildinfo.json"));
const record = JSON.parse(await readFile(path.join(dir, recordName), "utf8"));
const { version, sourceDateEpoch: epoch } = record;

// component ARTIFACT LIBRARY BINARY: LIBRARY, an entry of third-party.json's with its "how",
// as the package BINARY of the build system gave it to ARTIFACT.
function component(artifact, library, binary) {
  const found = record.packages.find((known) => known.package === binary);
  if (!found)
    throw new Error(
      `${recordName} names no package ${binary} of ${record.system}, which ${artifact} holds`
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
      `from the package ${bare} ${found.version} of ${record.system}`,
    licenses: [{ expression: library.licence }],
    purl:
      `pkg:deb/debian/${encodeURIComponent(bare)}@${encodeURIComponent(found.version)}` +
      `?${arch ? `arch=${arch}&` : ""}distro=${record.distro}`,
    externalReferences: [{ type: "source-distribution", url: where }]
  };
}

// named PATTERN: whether a Debian package's name is PATTERN, a name of third-party.json, in
// which * stands for a version number (gcc-*: gcc-12, gcc-14).
const named = (pattern) => (name) =>
  new RegExp(`^${pattern.replace(/[.+]/g, "\\$&").replace(/\*/g, "[0-9.]+")}$`).test(name);

// linuxPackage NAME ARCH: the package NAME for ARCH of the build system: its own CPU's, the
// cross one, or one for every CPU (Eigen's headers); one, or an error.
function linuxPackage(name, arch) {
  for (const pattern of [`${name}:${arch}`, `${name}-${arch}-cross`, name]) {
    const found = record.packages.map((known) => known.package).filter(named(pattern));
    if (found.length > 1)
      throw new Error(`${record.system} holds several packages ${pattern}: ${found.join(", ")}`);
    if (found.length) return found[0];
  }
  return `${name}:${arch}`;
}

// held NAME: the components of the file NAME of the release: the libraries of the artifact of
// third-party.json that the record lists it as, with its architecture's packages; none for a
// file of no artifact (the source, the record) and glibc's source. A file the record does not
// list, or an artifact that third-party.json gives no library, stops the bill of materials: it
// would describe the file wrongly.
function held(name) {
  if (name.startsWith("glibc-source/")) return [];
  const made = record.artifacts.find(({ file }) => file === name);
  if (!made) throw new Error(`${name} is a file of the release that ${recordName} does not list`);
  if (!made.artifact) return [];
  const parts = libraries(made.artifact).map((library) =>
    component(name, library, made.arch ? linuxPackage(library.package, made.arch) : library.package)
  );
  if (!parts.length)
    throw new Error(`${name}: third-party.json names no library that ${made.artifact} holds`);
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
