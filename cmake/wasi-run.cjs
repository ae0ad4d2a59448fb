#!/usr/bin/env node
// Runs fem1d.wasm, a WebAssembly program built for WASI (preview 1), with Node's WASI:
//
//   fem1d [ARGUMENT...]                           as the npm package's fem1d: its own module
//   node wasi-run.cjs PROGRAM.wasm [ARGUMENT...]  elsewhere, as the suite's launcher
//
// In the npm package, fem1d.wasm stands beside this file; elsewhere the first argument names
// the module. The program gets its arguments and the standard streams, and nothing else: no
// files and no environment. Its exit status becomes this process's.
// CommonJS, in the syntax of old Node, so that an old Node reads as far as the check of its
// version.
"use strict";
const fs = require("fs"),
  path = require("path");

// Node 18, the nodejs of Debian 12, is the oldest that CI runs it with: the one home of that
// minimum, which the build and the npm package's engines take from here.
const minimum = 18;
if (Number(process.versions.node.split(".")[0]) < minimum) {
  console.error(`fem1d needs Node ${minimum} or newer; this is Node ${process.versions.node}`);
  process.exit(2);
}
const own = path.join(__dirname, "fem1d.wasm");
const packaged = fs.existsSync(own);
const args = process.argv.slice(2);
if (!packaged && (args.length === 0 || args[0] === "-h" || args[0] === "--help")) {
  (args.length ? console.log : console.error)(
    "usage: node wasi-run.cjs PROGRAM.wasm [ARGUMENT...]"
  );
  process.exit(args.length ? 0 : 2);
}
const program = packaged ? own : args.shift();

// Node's warnings, that WASI is experimental among them, would go to standard error, which
// is the program's.
process.removeAllListeners("warning");
const { WASI } = require("wasi");
const wasi = new WASI({ version: "preview1", args: [program, ...args], returnOnExit: true });
// A module that cannot be read or run is answered in one line, the status 2.
process.on("uncaughtException", (error) => {
  console.error(`wasi-run.cjs: ${program}: ${error.message}`);
  process.exit(2);
});
// wasiImport, rather than getImportObject() (Node 19.8 and later), so that Node 18 runs it.
WebAssembly.compile(fs.readFileSync(program))
  .then((module) => WebAssembly.instantiate(module, { wasi_snapshot_preview1: wasi.wasiImport }))
  .then((instance) => process.exit(wasi.start(instance)));
