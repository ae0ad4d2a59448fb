// The release's software bill of materials, in CycloneDX 1.6 JSON, on standard output:
//
//   node scripts/lib/sbom.mjs DIR
//
// DIR holds a release's artifacts, its fem1d-VERSION.buildinfo and the SHA256SUMS of all of
// them. Every file SHA256SUMS lists is a component of the BOM, with that SHA-256; each
// executable artifact holds, as components of its own, the libraries that third-party.json
// says it holds: their version and source come from the Debian packages that the buildinfo
// records the build took them from (Linked-Packages: the Debian 12 root of the Linux
// archives and packages; Host-Linked-Packages: the machine of the Windows archive and the
// page). The same inputs give the same bytes.
import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { held as libraries, table } from "./notices.mjs";

if (process.argv.length !== 3) {
  console.error("usage: node scripts/lib/sbom.mjs DIR");
  process.exit(2);
}
const dir = process.argv[2];

const sums = (await readFile(path.join(dir, "SHA256SUMS"), "utf8"))
  .trim().split("\n").map((line) => line.match(/^([0-9a-f]{64}) [ *](.+)$/).slice(1));
const buildinfoName = sums.map(([, name]) => name).find((name) => name.endsWith(".buildinfo"));
const buildinfo = await readFile(path.join(dir, buildinfoName), "utf8");
const version = buildinfo.match(/^Version: (.+)$/m)[1];
const epoch = Number(buildinfo.match(/^Source-Date-Epoch: (\d+)$/m)[1]);

// field NAME: the lines of the buildinfo's field NAME, "PACKAGE (= VERSION): SOURCE (=
// VERSION), BUILT-USING...", as a map from PACKAGE to the versions of the source packages
// it was built from (its own source and those its Built-Using names).
function field(name) {
  const body = buildinfo.match(new RegExp(`^${name}:.*\\n((?: .*\\n?)*)`, "m"));
  if (!body) throw new Error(`${buildinfoName} has no field ${name}`);
  const packages = new Map();
  for (const line of body[1].trim().split("\n")) {
    const [, binary, binaryVersion, from] = line.trim().match(/^(\S+) \(= ([^)]*)\): (.*)$/);
    const sources = new Map([...from.matchAll(/(\S+) \(= ([^)]*)\)/g)].map((m) => [m[1], m[2]]));
    packages.set(binary, { binary, binaryVersion, sources });
  }
  return packages;
}
const root = field("Linked-Packages");
const host = field("Host-Linked-Packages");

// component ARTIFACT LIBRARY PACKAGES BINARY: LIBRARY, an entry of third-party.json's with
// its "how", as the package BINARY of PACKAGES gave it to ARTIFACT.
function component(artifact, library, packages, binary) {
  const found = packages.get(binary);
  if (!found) throw new Error(`${buildinfoName} names no package ${binary}, which ${artifact} holds`);
  const sourceVersion = found.sources.get(library.source);
  if (!sourceVersion) throw new Error(`${binary} is not built from ${library.source}`);
  const [bare, arch] = binary.split(":");
  // A glibc's source is in the release; the other sources are Debian's source packages.
  const dsc = `glibc-source/${library.source}_${sourceVersion.replace(/^\d+:/, "")}.dsc`;
  const where = sums.some(([, file]) => file === dsc)
    ? dsc : `https://sources.debian.org/src/${library.source}/${sourceVersion}/`;
  return {
    type: "library",
    "bom-ref": `${artifact}#${library.id}`,
    name: library.name,
    version: sourceVersion,
    description: `${table.how[library.how].label}, from Debian 12's package ${bare} ${found.binaryVersion}`,
    licenses: [{ expression: library.licence }],
    purl: `pkg:deb/debian/${encodeURIComponent(bare)}@${encodeURIComponent(found.binaryVersion)}` +
      `?${arch ? `arch=${arch}&` : ""}distro=debian-12`,
    externalReferences: [{ type: "source-distribution", url: where }],
  };
}

// The Linux targets, as scripts/linux-targets lists them: triplet, Debian's name...
const targets = (await readFile(new URL("../linux-targets", import.meta.url), "utf8"))
  .split("\n").filter((line) => line && !line.startsWith("#")).map((line) => line.split(/\s+/));
// rootPackage NAME ARCH: the root's package NAME for ARCH: its own CPU's, the cross one, or
// one for every CPU (Eigen's headers).
const rootPackage = (name, arch) =>
  [`${name}:${arch}`, `${name}-${arch}-cross`, name].find((binary) => root.has(binary)) ?? `${name}:${arch}`;

// held NAME: the components of the file NAME of the release: the libraries of an executable
// artifact; none for the source, the buildinfo and glibc's source. A file of another kind,
// or an executable artifact that third-party.json gives no library, stops the bill of
// materials: it would describe the file wrongly.
function held(name) {
  const archive = name.match(/^fem1d-[^-]+-(.+)\.tar\.gz$/);
  const target = archive && targets.find(([triplet]) => triplet === archive[1]);
  const deb = name.match(/^fem1d_[^_]+_(.+)\.deb$/);
  const [artifact, packages, arch] = target ? ["linux", root, target[1]]
    : deb ? ["deb", root, deb[1]]
      : name.endsWith("-w64-mingw32.zip") ? ["windows", host]
        : name.endsWith(".html") ? ["page", host] : [];
  if (!artifact) {
    if (/^fem1d-[^-_]+\.(tar\.gz|buildinfo)$/.test(name) || name.startsWith("glibc-source/")) return [];
    throw new Error(`${name} is a file of the release that the bill of materials cannot describe: ` +
                    "scripts/lib/sbom.mjs knows no such artifact");
  }
  const parts = libraries(artifact).map((library) =>
    component(name, library, packages, arch ? rootPackage(library.package, arch) : library.package));
  if (!parts.length) throw new Error(`${name}: third-party.json names no library that ${artifact} holds`);
  return parts;
}

// A name-based (version 5) UUID of the checksums: the same release, the same serial number.
const hash = createHash("sha1")
  .update(Buffer.from("6ba7b8119dad11d180b400c04fd430c8", "hex"))
  .update(`fem1d ${version}\n${sums.map((sum) => sum.join("  ")).join("\n")}`)
  .digest("hex");
const uuid = [hash.slice(0, 8), hash.slice(8, 12), `5${hash.slice(13, 16)}`,
  ((parseInt(hash.slice(16, 18), 16) & 0x3f) | 0x80).toString(16) + hash.slice(18, 20), hash.slice(20, 32)].join("-");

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
      licenses: [{ license: { id: "MIT" } }],
    },
  },
  components: sums.map(([sha256, name]) => {
    const parts = held(name);
    return {
      type: "file",
      "bom-ref": name,
      name,
      hashes: [{ alg: "SHA-256", content: sha256 }],
      ...(parts.length ? { components: parts } : {}),
    };
  }),
};
process.stdout.write(`${JSON.stringify(bom, null, 2)}\n`);
