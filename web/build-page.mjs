// Makes the page that runs fem1d in a browser: page.html, beside this file, filled in. One
// file, with nothing to fetch:
//
//   node web/build-page.mjs MODULE.wasm VERSION REPORT.txt MANUAL.html OUT.html \
//     LICENSE EIGEN_VERSION WASI_LIBC_NOTICES
//
// The module goes in gzip'd and in base64; the figure's drawing, figure.mjs, as it stands;
// the report the module printed when it was built, for a browser that runs no JavaScript;
// the manual page as an HTML fragment (mandoc -T html -O fragment), its headings moved
// below the page's own; and for the page's licences, fem1d's LICENSE, the libraries that
// third-party.json says the page holds, with the version of the Eigen the module was
// compiled with, and the notices of its C library. The same inputs give
// the same bytes.
import { readFile, writeFile } from "node:fs/promises";
import { argv, exit } from "node:process";
import { gzipSync } from "node:zlib";
import { escape } from "./figure.mjs";
import { libraryList } from "../scripts/lib/notices.mjs";

const [module, version, report, manual, out, license, eigenVersion, wasiLibcNotices] = argv.slice(2);
const help = ["-h", "--help"].includes(module);
if (argv.length !== 10 || help) {
  (help ? console.log : console.error)("usage: node web/build-page.mjs MODULE.wasm VERSION REPORT.txt MANUAL.html " +
                                       "OUT.html LICENSE EIGEN_VERSION WASI_LIBC_NOTICES");
  exit(help ? 0 : 2);
}
const page = await readFile(new URL("page.html", import.meta.url), "utf8");
const figure = await readFile(new URL("figure.mjs", import.meta.url), "utf8");
const packed = gzipSync(await readFile(module), { level: 9 }).toString("base64");
const manualPage = (await readFile(manual, "utf8"))
  .replace(/<(\/?)h([12])\b/g, (_, slash, level) => `<${slash}h${Number(level) + 2}`);
const values = {
  "@FEM1D_WASM_GZIP_BASE64@": packed,
  "@FEM1D_VERSION@": version,
  "@FEM1D_REPORT@": escape(await readFile(report, "utf8")),
  "@FEM1D_MANUAL@": manualPage.trim(),
  "@FEM1D_FIGURE@": figure.trim(),
  "@FEM1D_LICENSE@": escape((await readFile(license, "utf8")).trim()),
  "@FEM1D_LIBRARIES@": libraryList({ eigen: eigenVersion }),
  "@FEM1D_WASI_LIBC_NOTICES@": escape((await readFile(wasiLibcNotices, "utf8")).trim()),
};
let filled = page;
for (const [placeholder, value] of Object.entries(values)) {
  if (!filled.includes(placeholder)) {
    console.error(`web/build-page.mjs: page.html has no ${placeholder}`);
    exit(1);
  }
  filled = filled.split(placeholder).join(value);
}
if (/@FEM1D_[A-Z0-9_]*@/.test(filled.replace(figure.trim(), ""))) {
  console.error("web/build-page.mjs: page.html has a placeholder this does not fill");
  exit(1);
}
await writeFile(out, filled);
