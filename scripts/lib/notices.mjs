// What the artifacts of a release hold of others' code, from the one table of it,
// third-party.json, and the documents made from it:
//
//   node scripts/lib/notices.mjs                        writes them anew
//   node scripts/lib/notices.mjs --check                fails, naming each that is stale
//   node scripts/lib/notices.mjs --notices ARTIFACT...  the texts of notices/ they carry
//
// The documents: the tables of THIRD-PARTY-NOTICES.md and the licence lines of
// cmake/archive/use-*.md, between the lines `begin` and `end` below; the Debian packages'
// copyright file, notices/debian-copyright; the texts each install carries, cmake/notices.cmake.
// The page's list (libraryList) and the bill of materials are made when they are built.
import "./cli.mjs";
import { readFile, writeFile } from "node:fs/promises";
import { argv, exit } from "node:process";
import { pathToFileURL } from "node:url";

const root = new URL("../../", import.meta.url);
export const table = JSON.parse(await readFile(new URL("third-party.json", root), "utf8"));
const { artifacts, how, notices, libraries } = table;
// Long prose is kept there as a list of lines, read here as one text.
const prose = (text) => [text].flat().join(" ");
for (const way of Object.values(how)) way.meaning = prose(way.meaning);
for (const file of Object.keys(notices)) notices[file] = prose(notices[file]);
for (const paragraph of libraries.flatMap((library) => library.debian ?? [])) {
  if (paragraph.Comment) paragraph.Comment = prose(paragraph.Comment);
}

// held ARTIFACT: the libraries ARTIFACT holds, each with its "how" and "package" there.
export const held = (artifact) =>
  libraries
    .filter((library) => library.in[artifact])
    .map((library) => ({ ...library, ...library.in[artifact] }));

// A list in words: "a", "a and b", "a, b and c".
const words = (items) =>
  items.length < 2 ? items.join("") : `${items.slice(0, -1).join(", ")} and ${items.at(-1)}`;

// ways LIBRARY: which artifacts hold LIBRARY and how, as a sentence's words.
function ways(library) {
  const byHow = new Map();
  for (const [artifact, { how: way }] of Object.entries(library.in))
    byHow.set(way, [...(byHow.get(way) ?? []), artifacts[artifact]]);
  return [...byHow].map(([way, where]) => `${words(where)}: ${how[way].label}`).join("; ");
}

// A Markdown list's ITEM, wrapped at 100 columns, its lines after the first indented by two.
function item(text) {
  const lines = [""];
  for (const word of text.split(" ")) {
    const line = lines.at(-1);
    if (line.trim() && `${line} ${word}`.length > 100) lines.push(`  ${word}`);
    else lines[lines.length - 1] = line ? `${line} ${word}` : word;
  }
  return lines.join("\n");
}

const begin = "<!-- made from third-party.json by scripts/lib/notices.mjs -->",
  end = "<!-- end -->";

function noticesTables() {
  // Names, not links: an archive carries the texts of its own libraries alone.
  const link = (file) => `\`${file}\``;
  return [
    "| library | licence (SPDX) | its source: Debian's source package | notices, in `notices/` " +
      "| held by |",
    "|---|---|---|---|---|",
    ...libraries.map(
      (library) =>
        `| ${library.name}: ${library.what} | \`${library.licence}\` | \`${library.source}\` | ` +
        `${library.notices.map(link).join(", ")} | ${ways(library)} |`
    ),
    "",
    "How an executable holds a library:",
    "",
    ...Object.entries(how).map(([, { label, meaning }]) => item(`- **${label}**: ${meaning}.`)),
    "",
    "| file in `notices/` | what it is |",
    "|---|---|",
    ...Object.entries(notices).map(([file, what]) => `| ${link(file)} | ${what} |`)
  ].join("\n");
}

// The licence lines of an archive's README, for ARTIFACT, whose executable is PROGRAM.
const archiveLines = (artifact, program) =>
  [
    `\`${program}\` is fem1d's own code, under the MIT licence, and holds code of these libraries:`,
    "",
    ...held(artifact).map((library) =>
      item(`- ${library.name}, ${how[library.how].label}: \`${library.licence}\``)
    ),
    ""
  ].join("\n");

// The Debian packages' copyright file, in its own form: continuation lines indented by one
// space, long ones wrapped, an empty one written " .". Its paragraphs are fem1d's, one for
// each part of a library the packages hold, and the texts of the licences they name.
async function copyright() {
  const wrap = (text) => text.match(/\S.{0,77}(?= |$)/g).map((line) => ` ${line}`);
  const paragraphs = [];
  for (const library of held("deb")) {
    for (const [i, paragraph] of (library.debian ?? []).entries()) {
      const files = [paragraph.Files].flat(),
        copyright = [paragraph.Copyright].flat();
      const lead =
        i === 0
          ? `${library.name[0].toUpperCase()}${library.name.slice(1)}, ${how[library.how].label}. `
          : "";
      paragraphs.push(
        [
          `Files: ${files[0]}`,
          ...files.slice(1).map((f) => `       ${f}`),
          `Copyright: ${copyright[0]}`,
          ...copyright.slice(1).map((c) => `           ${c}`),
          `License: ${paragraph.License}`,
          ...(lead || paragraph.Comment
            ? ["Comment:", ...wrap(`${lead}${paragraph.Comment ?? ""}`.trim())]
            : [])
        ].join("\n")
      );
    }
    if (!library.debian)
      throw new Error(
        `third-party.json: ${library.name} is in the Debian packages, ` +
          `but has no "debian" paragraphs`
      );
  }
  // The text of FILE from its line SKIP on.
  const text = async (file, skip = 0) =>
    (await readFile(new URL(file, root), "utf8"))
      .split("\n")
      .slice(skip)
      .join("\n")
      .replace(/\n+$/, "")
      .split("\n")
      .map((line) => (line ? ` ${line}` : " ."))
      .join("\n");
  const onDebian = (name, file) =>
    wrap(
      `On Debian systems, the full text of the ${name} can be found in the file ` +
        `/usr/share/common-licenses/${file}.`
    ).join("\n");
  return `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: fem1d
Comment:
 /usr/bin/fem1d holds code of other libraries too: the paragraphs after the
 first name each, and how the executable holds it.

Files: *
Copyright: 2026 The fem1d developers
License: Expat

${paragraphs.join("\n\n")}

License: GPL-3+ with GCC-exception-3.1
 This program is free software; you can redistribute it and/or modify it under
 the terms of the GNU General Public License as published by the Free Software
 Foundation; either version 3 of the License, or (at your option) any later
 version, with the GCC Runtime Library Exception, version 3.1, below.
 .
${onDebian("GNU General Public License version 3", "GPL-3")}
 .
${await text("notices/GCC-exception-3.1.txt")}

License: LGPL-2.1+
 This library is free software; you can redistribute it and/or modify it
 under the terms of the GNU Lesser General Public License as published by
 the Free Software Foundation; either version 2.1 of the License, or (at your
 option) any later version.
 .
${onDebian("GNU Lesser General Public License version 2.1", "LGPL-2.1")}

License: glibc-LICENSES
${await text("notices/glibc-LICENSES.txt")}

License: Expat
${await text("LICENSES/MIT.txt", 4)}

License: MPL-2.0
${onDebian("Mozilla Public License 2.0", "MPL-2.0")}

License: Apache-2.0
${onDebian("Apache License 2.0", "Apache-2.0")}

License: BSD-3-clause
${await text("notices/BSD-3-Clause-Intel.txt", 2)}

License: permissive
${await text("notices/Half-notice.txt")}
`;
}

// noticeFiles ARTIFACT: the texts of notices/ that ARTIFACT carries, those of its libraries.
const noticeFiles = (artifact) =>
  Object.keys(notices).filter((file) =>
    held(artifact).some((library) => library.notices.includes(file))
  );

// cmake/notices.cmake: the texts that a Linux or Windows install and the npm package carry.
const noticesCmake = () =>
  [
    "# The texts of notices/ that a Linux and a Windows install and the npm package carry, those",
    "# of the libraries their fem1d holds: made from third-party.json by scripts/lib/notices.mjs.",
    ...["linux", "windows", "npm"].map(
      (artifact) => `set(FEM1D_NOTICES_${artifact}\n    ${noticeFiles(artifact).join("\n    ")})`
    ),
    ""
  ].join("\n");

// Text as HTML; in html, a `code span` as <code>.
const escaped = (text) => text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
const html = (text) => escaped(text).replace(/`([^`]*)`/g, "<code>$1</code>");

// noticeTexts ARTIFACT: the texts of notices/ that ARTIFACT carries, as HTML, each folded
// away under its name and what it is.
export async function noticeTexts(artifact) {
  const texts = await Promise.all(
    noticeFiles(artifact).map(async (file) => {
      const text = (await readFile(new URL(`notices/${file}`, root), "utf8")).trim();
      return [
        `<details class="notice" data-notice="${file}">`,
        `<summary>${file}: ${html(notices[file])}</summary>`,
        `<div class="text"><pre>${escaped(text)}</pre></div>`,
        "</details>"
      ].join("\n");
    })
  );
  return texts.join("\n");
}

// libraryList VERSIONS: the page's list of the libraries in its module, as HTML, with the
// versions VERSIONS gives by library id (Eigen's, from CMake).
export function libraryList(versions = {}) {
  return [
    "<ul>",
    ...held("page").map(
      (library) =>
        `<li><b>${html([library.name, versions[library.id]].filter(Boolean).join(" "))}</b>, ` +
        `${html(library.what)}: ${how[library.how].label}, ` +
        `under <code>${html(library.licence)}</code>. ` +
        `Its source is Debian's source package <code>${html(library.source)}</code> ` +
        `(<code>apt-get source ${html(library.source)}</code>).</li>`
    ),
    "</ul>"
  ].join("\n");
}

// The files made here, with what each is made of: a whole file, or the text between the
// markers of a Markdown file.
const made = {
  "THIRD-PARTY-NOTICES.md": noticesTables(),
  "cmake/archive/use-linux.md": archiveLines("linux", "bin/fem1d"),
  "cmake/archive/use-windows.md": archiveLines("windows", "bin\\fem1d.exe")
};

async function expected(file) {
  const text = await readFile(new URL(file, root), "utf8");
  const from = text.indexOf(begin),
    to = text.indexOf(end, from);
  if (from < 0 || to < 0) throw new Error(`${file} has no lines ${begin} and ${end}`);
  return text.slice(0, from + begin.length) + "\n" + made[file] + "\n" + text.slice(to);
}

if (argv[1] && import.meta.url === pathToFileURL(argv[1]).href) {
  const [option, ...rest] = argv.slice(2),
    listing = option === "--notices";
  if (
    listing
      ? !rest.length || rest.some((artifact) => !artifacts[artifact])
      : ![undefined, "--check"].includes(option)
  ) {
    const help = option === "-h" || option === "--help";
    (help ? console.log : console.error)(
      "usage: node scripts/lib/notices.mjs [--check | --notices ARTIFACT...], " +
        `the artifacts ${Object.keys(artifacts).join(", ")}`
    );
    exit(help ? 0 : 2);
  }
  if (listing) {
    console.log([...new Set(rest.flatMap(noticeFiles))].join("\n"));
    exit(0);
  }
  const files = {
    "notices/debian-copyright": await copyright(),
    "cmake/notices.cmake": noticesCmake()
  };
  for (const file of Object.keys(made)) files[file] = await expected(file);
  const stale = [];
  for (const [file, text] of Object.entries(files)) {
    if ((await readFile(new URL(file, root), "utf8").catch(() => "")) === text) continue;
    if (option === "--check") stale.push(file);
    else await writeFile(new URL(file, root), text);
  }
  if (stale.length) {
    console.error(
      `scripts/lib/notices.mjs: not what third-party.json makes now: ${stale.join(", ")}; ` +
        "run node scripts/lib/notices.mjs and commit what it writes"
    );
    exit(1);
  }
}
