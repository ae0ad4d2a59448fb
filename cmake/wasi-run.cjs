#!/usr/bin/env node
// Runs fem1d.wasm, a WebAssembly program built for WASI (preview 1), with Node's WASI:
//
//   fem1d [ARGUMENT...]                           as the npm package's fem1d: its own module
//   node wasi-run.cjs PROGRAM.wasm [ARGUMENT...]  elsewhere, as the suite's launcher
//
// In the npm package, fem1d.wasm and package.json stand beside this file; elsewhere the first
// argument names the module. The program gets its arguments and the standard streams, and
// nothing else: no files and no environment. Its exit status becomes this process's.
// CommonJS, in the syntax of old Node, so that an old Node reads as far as the check of its
// version.
"use strict";
const fs = require("fs");
const path = require("path");

const own = path.join(__dirname, "fem1d.wasm");
const packaged = fs.existsSync(own);
const args = process.argv.slice(2);
if (packaged) {
  const needed = require("./package.json").engines.node.replace(/^>=\s*/, "");
  if (Number(process.versions.node.split(".")[0]) < Number(needed.split(".")[0])) {
    console.error(`fem1d needs Node ${needed} or newer; this is Node ${process.versions.node}`);
    process.exit(2);
  }
} else if (args.length === 0 || args[0] === "-h" || args[0] === "--help") {
  (args.length ? console.log : console.error)("usage: node wasi-run.cjs PROGRAM.wasm [ARGUMENT...]");
  process.exit(args.length ? 0 : 2);
}
const program = packaged ? own : args.shift();

// Node warns that WASI is experimental, on standard error, which is the program's.
const emitWarning = process.emitWarning;
process.emitWarning = function (warning, type, ...rest) {
  const kind = typeof type === "object" && type !== null ? type.type : type;
  if (kind === "ExperimentalWarning" && /WASI/.test(String(warning))) return;
  emitWarning.call(process, warning, type, ...rest);
};
const { WASI } = require("wasi");
const wasi = new WASI({ version: "preview1", args: [program, ...args], returnOnExit: true });
// wasiImport, rather than getImportObject() (Node 19.8 and later), so that Node 18 runs it.
WebAssembly.compile(fs.readFileSync(program))
  .then((module) => WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport }))
  .then((instance) => process.exit(wasi.start(instance)));
