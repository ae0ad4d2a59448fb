// A user's commands with the npm package, run by CI's check release/npm here and as root in a
// fresh Debian 12 with Debian's nodejs and npm alone:
//
//   node user.mjs PACKAGE GOLDEN [TEST [ARG...]]
//
// npm install -g PACKAGE, then its fem1d, and npx PACKAGE from its folder, each print GOLDEN,
// the report, and nothing on stderr, status 0; TEST, the suite built against the installed
// fem1d, passes with ARGs. Each finding is a line on stdout; the first fault stops it, status 1.
import { spawnSync } from "node:child_process";
import path from "node:path";
import { existsSync, readFileSync } from "node:fs";

const [packageFile, goldenFile, suite, ...suiteArgs] = process.argv.slice(2);
const help = ["-h", "--help"].includes(packageFile);
if (help || !goldenFile) {
  (help ? console.log : console.error)("usage: node user.mjs PACKAGE GOLDEN [TEST [ARG...]]");
  process.exit(help ? 0 : 2);
}
const run = (command, args, cwd) => spawnSync(command, args, { cwd, encoding: "utf8" });
const where = `under Node ${process.version}, npm ${run("npm", ["--version"]).stdout.trim()}`;
function fault(message) {
  console.error(`user.mjs: ${message}`);
  process.exit(1);
}
for (const file of [packageFile, goldenFile]) if (!existsSync(file)) fault(`no file ${file}`);
const golden = readFileSync(goldenFile, "utf8");
function printsReport(what, command, args, cwd) {
  const { stdout, stderr, status } = run(command, args, cwd);
  if (stdout !== golden || stderr !== "" || status !== 0)
    fault(
      `${what} printed ${JSON.stringify(stdout.slice(0, 300))}, on stderr ${stderr}, status ${status}`
    );
  console.log(`${what}: the report, nothing on stderr, status 0`);
}

const installed = run("npm", ["install", "-g", "--no-audit", "--no-fund", packageFile]);
if (installed.status) fault(`npm install -g failed:\n${installed.stdout}${installed.stderr}`);
const bin = path.join(run("npm", ["prefix", "-g"]).stdout.trim(), "bin");
printsReport(`fem1d, installed by npm ${where}`, path.join(bin, "fem1d"), []);
const file = path.resolve(packageFile);
printsReport(`npx ${where}`, "npx", ["--yes", `./${path.basename(file)}`], path.dirname(file));
if (suite) {
  const { stdout, status } = run(suite, suiteArgs);
  if (status) fault(`the suite against the installed fem1d failed:\n${stdout.slice(-4000)}`);
  console.log(
    `the suite against the installed fem1d ${where}: ${stdout.match(/\[  PASSED  \].*/)}`
  );
}
