// What the documents say of the code: the figure is the drawing of the stored report, and the
// README shows that report and names the nodes the figure marks; the manual page's summary,
// version and date are CMakeLists.txt's and the changelog's (but for a version unreleased); the README and the manual page
// name the home and the address; the README and BUILDING.md name the oldest Node; BUILDING.md
// installs the packages scripts/test does, and names the wheels' platform tags.
//
//   node --test tests/docs/
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("../..", import.meta.url));
const read = (file) => readFileSync(new URL(`../../${file}`, import.meta.url), "utf8");
const run = (command, ...args) => execFileSync(command, args, { cwd: root, encoding: "utf8" });
// project NAME: the value of the helper NAME of project.sh or packages.sh, as the scripts read it.
const project = (name) =>
  run(
    "bash",
    "-c",
    `source scripts/lib/project.sh && source scripts/lib/packages.sh && ${name}`
  ).replace(/\n$/, "");
const golden = read("tests/golden/report.txt");
const readme = read("README.md");
const manual = read("fem1d.1");
const lines = manual.split("\n");

test("the figure is web/draw.mjs's drawing of the report, whose marks the README names", () => {
  assert.equal(run("node", "web/draw.mjs", "tests/golden/report.txt"), read("docs/model.svg"));
  const beyond = run("node", "web/draw.mjs", "--beyond", "tests/golden/report.txt").trim();
  assert.ok(
    readme.replace(/\n/g, " ").includes(`itself is off: here at nodes ${beyond},`),
    `the README does not name the nodes ${beyond}`
  );
});

test("the README's report is the stored one", () => {
  const shown = readme.match(/\n## The report\n\n```text\n([^`]*)\n```\n/);
  assert.equal(shown?.[1], golden);
});

test("the manual page's summary and version are CMakeLists.txt's, its date the changelog's", () => {
  const version = project("project_version");
  const summary = read("CMakeLists.txt").match(/ DESCRIPTION "([^"]*)"$/m)[1];
  assert.ok(lines.includes(`.Nd ${summary}`), ".Nd");
  assert.ok(lines.includes(`.Os fem1d ${version}`), ".Os");
  const dated = read("CHANGELOG.md").match(/^## (\S+) \((unreleased|\d{4}-\d\d-\d\d)\)$/m);
  assert.equal(dated?.[1], version, "the changelog's first entry");
  if (dated[2] === "unreleased") return;
  const date = new Date(`${dated[2]}T00:00:00Z`).toLocaleDateString("en-US", {
    year: "numeric",
    month: "long",
    day: "numeric",
    timeZone: "UTC"
  });
  assert.ok(lines.includes(`.Dd ${date}`), `.Dd is not ${date}`);
});

test("the README and the manual page name the home and the address for problems", () => {
  for (const [name, text] of [
    ["README.md", readme],
    ["fem1d.1", manual]
  ]) {
    assert.ok(text.includes(project("project_homepage")), `${name}: the home`);
    assert.ok(text.includes(project("project_contact")), `${name}: the address`);
  }
});

test("the README and BUILDING.md name the oldest Node, BUILDING the packages of scripts/test", () => {
  const minimum = read("cmake/wasi-run.cjs").match(/^const minimum = (\d+);$/m)[1];
  const building = read("BUILDING.md");
  for (const text of [readme, building]) assert.ok(text.includes(`Node ${minimum} or newer`));
  const packages = project('echo "${test_packages[*]}"');
  assert.ok(building.includes(`\nsudo apt-get install -y ${packages}\n`), packages);
});

test("BUILDING.md names the platform tags of the Linux wheels", () => {
  const tags = project("wheel_platforms CPU").split(".");
  for (const tag of tags) assert.ok(read("BUILDING.md").includes(`\`${tag}\``), tag);
});
