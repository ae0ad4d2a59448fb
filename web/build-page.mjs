// Makes the page that runs fem1d in a browser, one file with nothing to fetch: page.html,
// beside this file, filled in:
//
//   node web/build-page.mjs MODULE.wasm VERSION REPORT.txt MANUAL.html OUT.html \
//     LICENSE EIGEN_VERSION WASI_LIBC_NOTICES
//
// The module gzip'd, in base64; figure.mjs; the report, for a browser without JavaScript;
// the manual page (mandoc -T html -O fragment), its headings moved below the page's own; and
// the licences: fem1d's, the page's libraries of third-party.json and the texts of notices/
// they ask to be passed on, its C library's notices.
import "../scripts/lib/cli.mjs";
import { readFile, writeFile } from "node:fs/promises";
import { argv, exit } from "node:process";
import { gzipSync } from "node:zlib";
import { escape } from "./figure.mjs";
import { libraryList, noticeTexts } from "../scripts/lib/notices.mjs";

const [module, version, report, manual, out, license, eigenVersion, wasiLibcNotices] =
  argv.slice(2);
const help = ["-h", "--help"].includes(module);
if (argv.length !== 10 || help) {
  (help ? console.log : console.error)(
    "usage: node web/build-page.mjs MODULE.wasm VERSION REPORT.txt MANUAL.html " +
      "OUT.html LICENSE EIGEN_VERSION WASI_LIBC_NOTICES"
  );
  exit(help ? 0 : 2);
}
const page = await readFile(new URL("page.html", import.meta.url), "utf8");
const values = {
  "@FEM1D_WASM_GZIP_BASE64@": gzipSync(await readFile(module), { level: 9 }).toString("base64"),
  "@FEM1D_VERSION@": version,
  "@FEM1D_REPORT@": escape(await readFile(report, "utf8")),
  "@FEM1D_MANUAL@": (await readFile(manual, "utf8"))
    .replace(/<(\/?)h([12])\b/g, (_, slash, level) => `<${slash}h${Number(level) + 2}`)
    .trim(),
  "@FEM1D_FIGURE@": (await readFile(new URL("figure.mjs", import.meta.url), "utf8")).trim(),
  "@FEM1D_LICENSE@": escape((await readFile(license, "utf8")).trim()),
  "@FEM1D_LIBRARIES@": libraryList({ eigen: eigenVersion }),
  "@FEM1D_NOTICES@": await noticeTexts("page"),
  "@FEM1D_WASI_LIBC_NOTICES@": escape((await readFile(wasiLibcNotices, "utf8")).trim())
};
const placeholders = [...new Set(page.match(/@FEM1D_[A-Z0-9_]*@/g))].sort();
if (placeholders.join() !== Object.keys(values).sort().join()) {
  console.error(`web/build-page.mjs: page.html's placeholders are ${placeholders.join(", ")}`);
  exit(1);
}
await writeFile(
  out,
  page.replace(/@FEM1D_[A-Z0-9_]*@/g, (placeholder) => values[placeholder])
);
