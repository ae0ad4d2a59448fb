// Runs a WebAssembly program built for WASI (preview 1) with Node's node:wasi:
//
//   node --no-warnings wasi-run.mjs PROGRAM.wasm [ARGUMENT...]
//
// The program gets its arguments and the standard streams, and nothing else: no files
// and no environment. Its exit status becomes this process's. --no-warnings keeps Node's
// notice that node:wasi is experimental off standard error.
import { readFile } from "node:fs/promises";
import { argv, exit } from "node:process";

const [program, ...args] = argv.slice(2);
if (program === undefined || program === "-h" || program === "--help") {
  (program ? console.log : console.error)("usage: node --no-warnings wasi-run.mjs PROGRAM.wasm [ARGUMENT...]");
  exit(program ? 0 : 2);
}
// Imported here, so that --help prints no notice that node:wasi is experimental.
const { WASI } = await import("node:wasi");
const wasi = new WASI({ version: "preview1", args: [program, ...args], returnOnExit: true });
const module = await WebAssembly.compile(await readFile(program));
// wasiImport, rather than getImportObject() (Node 19.8 and later), so that Node 18, the
// nodejs of Debian 12, runs it too.
const instance = await WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport });
exit(wasi.start(instance));
