// Makes the page that runs fem1d in a browser: page.html, beside this file, with the
// module embedded in base64 and the version filled in. One file, with nothing to fetch.
//
//   node web/build-page.mjs MODULE.wasm VERSION OUT.html
//
// The same module and version give the same bytes.
import { readFile, writeFile } from "node:fs/promises";
import { argv, exit } from "node:process";

const [module, version, out] = argv.slice(2);
if (out === undefined || argv.length !== 5) {
  console.error("usage: node web/build-page.mjs MODULE.wasm VERSION OUT.html");
  exit(2);
}
const page = await readFile(new URL("page.html", import.meta.url), "utf8");
const binary = await readFile(module);
const filled = page
  .split("@FEM1D_WASM_BASE64@").join(binary.toString("base64"))
  .split("@FEM1D_VERSION@").join(version);
if (filled === page || /@FEM1D_[A-Z0-9_]*@/.test(filled)) {
  console.error("web/build-page.mjs: page.html does not have the placeholders expected");
  exit(1);
}
await writeFile(out, filled);
