// Imported first by each Node tool of the project: a file that a tool cannot read or write
// (missing, a folder, not allowed), or a package it lacks, is answered in one line that names
// it, with status 1. Any other error keeps Node's own report.
import path from "node:path";
import { argv, exit } from "node:process";
import { fileURLToPath } from "node:url";

// The tool as its usage names it, from the project's root, or by its name alone elsewhere.
const relative = path.relative(fileURLToPath(new URL("../../", import.meta.url)), argv[1]);
const tool = relative.startsWith("..") ? path.basename(argv[1]) : relative;

const reasons = {
  ENOENT: "no such file or folder",
  EACCES: "permission denied",
  EISDIR: "a folder",
  ENOTDIR: "not a folder",
  EPERM: "not permitted"
};
process.on("uncaughtException", (error) => {
  if (error.code in reasons && error.path !== undefined) {
    console.error(`${tool}: ${error.path}: ${reasons[error.code]}`);
  } else if (error.code === "ERR_MODULE_NOT_FOUND") {
    // A package of its own that npm ci has not installed.
    console.error(`${tool}: ${error.message}; run npm ci in its folder`);
  } else {
    console.error(error);
  }
  exit(1);
});
