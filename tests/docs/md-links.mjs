// Checks the relative links of Markdown files, as a reader of an unpacked artifact follows
// them, offline:
//
//   node tests/docs/md-links.mjs ROOT FILE...
//
// Every link or image of each FILE that names no scheme (https:, mailto:...) must lead to a
// file or folder below ROOT, and its #anchor to a heading of the Markdown file it names.
import "../../scripts/lib/cli.mjs";
import { existsSync, readFileSync, realpathSync } from "node:fs";
import path from "node:path";
import { argv, exit } from "node:process";

const [root, ...files] = argv.slice(2),
  help = root === "--help" || root === "-h";
if (root === undefined || files.length === 0 || help) {
  (help ? console.log : console.error)("usage: node tests/docs/md-links.mjs ROOT FILE...");
  exit(help ? 0 : 2);
}
const top = realpathSync(root) + path.sep;
// The text a reader sees as prose: fenced code blocks left out.
const prose = (text) => text.replace(/^(```|~~~)[^\n]*\n[\s\S]*?^\1[^\n]*$/gm, "");
// GitHub's anchors: each heading, its code spans read as text, in lower case, without
// punctuation, spaces as hyphens.
const headings = (text) =>
  new Set(
    [...prose(text).matchAll(/^#{1,6}\s+(.*?)\s*#*\s*$/gm)].map((m) =>
      m[1]
        .replace(/`/g, "")
        .toLowerCase()
        .replace(/[^\p{L}\p{N}\s_-]/gu, "")
        .replace(/\s/g, "-")
    )
  );

let broken = 0;
for (const file of files) {
  const text = prose(readFileSync(file, "utf8")).replace(/`[^`\n]*`/g, "x");
  const targets = [
    ...text.matchAll(/\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)/g),
    ...text.matchAll(/^\s*\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)/gm)
  ];
  for (const [, target] of targets) {
    if (/^[a-z][a-z0-9+.-]*:/i.test(target)) continue;
    const [where, anchor] = target.split("#", 2);
    const named = where === "" ? file : path.resolve(path.dirname(file), decodeURIComponent(where));
    const problem = !existsSync(named)
      ? "no such file"
      : !(realpathSync(named) + path.sep).startsWith(top)
        ? `outside ${root}`
        : anchor !== undefined &&
            named.endsWith(".md") &&
            !headings(readFileSync(named, "utf8")).has(anchor)
          ? "no such heading"
          : "";
    if (problem) {
      console.error(`${file}: ${target}: ${problem}`);
      broken++;
    }
  }
}
if (broken) exit(1);
console.log(`${files.length} Markdown files, their relative links resolve below ${root}`);
