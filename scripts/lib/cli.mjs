// Imported first by each Node tool of the project: an error of the system (a file missing or
// not allowed, a folder for a file) or a package that npm ci has not installed is answered in
// one line that names it, with status 1. Any other error keeps Node's own report.
import path from "node:path";
import { argv, exit } from "node:process";

process.on("uncaughtException", (error) => {
  const said = error.syscall || error.code === "ERR_MODULE_NOT_FOUND";
  console.error(said ? `${path.basename(argv[1])}: ${error.message}` : error);
  exit(1);
});
