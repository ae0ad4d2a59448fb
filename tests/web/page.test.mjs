// Drives fem1d.html in headless Chromium and Firefox, Debian's own, from file:// and over
// HTTP on 127.0.0.1, and checks what a reader sees: the report, byte for byte as the golden
// file holds it; a figure with a mark for each of the 8 nodes in each of its three panels;
// no accessibility violation that axe finds. Pages built around a broken module, or one
// that needs a WASI function the page does not provide, must say so instead of staying
// blank.
//
//   FEM1D_PAGE=build/wasi/fem1d.html node --test tests/web/
//
// FEM1D_PAGE is the page under test (relative to where this is run); FEM1D_SOURCE_DIR the
// project, where this file is a copy elsewhere. The browsers: browsers.mjs.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { createRequire } from "node:module";
import { browsers } from "./browsers.mjs";

const require = createRequire(import.meta.url);
const axeSource = await readFile(require.resolve("axe-core/axe.min.js"), "utf8");
const here = path.dirname(new URL(import.meta.url).pathname);
const project = path.resolve(process.env.FEM1D_SOURCE_DIR ?? path.join(here, "../.."));
const page = path.resolve(process.env.FEM1D_PAGE ?? "build/wasi/fem1d.html");
const golden = await readFile(path.join(project, "tests/golden/report.txt"), "utf8");

// A WebAssembly module that imports one WASI function no page provides, and does nothing.
function moduleNeeding(name) {
  const label = (text) => { const b = [...new TextEncoder().encode(text)]; return [b.length, ...b]; };
  const vector = (items) => [items.length, ...items.flat()];
  const section = (id, content) => [id, content.length, ...content];
  const type = section(1, vector([[0x60, 0, 0]]));
  const imports = section(2, vector([[...label("wasi_snapshot_preview1"), ...label(name), 0x00, 0]]));
  return Uint8Array.from([0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0, ...type, ...imports]);
}

let work, server, origin;
const pages = {};

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), "fem1d-web-"));
  pages.good = page;
  const module = path.join(work, "broken.wasm");
  // The magic number and version, then a section that is not one.
  await writeFile(module, Uint8Array.from([0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 0xff]));
  const missing = path.join(work, "missing.wasm");
  await writeFile(missing, moduleNeeding("path_open"));
  for (const [name, wasm] of [["broken", module], ["missing", missing]]) {
    pages[name] = path.join(work, name + ".html");
    execFileSync(process.execPath, [path.join(project, "web/build-page.mjs"), wasm, "0.0.0", pages[name]]);
  }
  const served = { "/fem1d.html": pages.good, "/broken.html": pages.broken, "/missing.html": pages.missing };
  server = createServer(async (request, response) => {
    const file = served[request.url];
    if (file === undefined) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(await readFile(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = "http://127.0.0.1:" + server.address().port;
});

after(async () => {
  await new Promise((resolve) => server.close(resolve));
  await rm(work, { recursive: true, force: true });
});

// Opens a page and waits until it has drawn its figure or given up.
async function open(browser, url) {
  const tab = await browser.newPage();
  await tab.goto(url);
  await tab.waitForSelector("body[data-state]", { timeout: 30000 });
  return tab;
}

for (const kind of browsers) {
  describe(kind.name, () => {
    let browser;
    before(async () => {
      browser = await kind.launch();
    });
    after(async () => browser?.close());

    for (const how of ["file", "http"]) {
      const url = (name) => how === "file" ? pathToFileURL(pages[name]).href : origin + "/" + (name === "good" ? "fem1d" : name) + ".html";

      test(`from ${how}: the report is the golden text and the figure has all 8 nodes in each panel`, async () => {
        const tab = await open(browser, url("good"));
        assert.equal(await tab.$eval("body", (b) => b.dataset.state), "drawn", await tab.$eval("#error", (e) => e.textContent));
        assert.equal(await tab.$eval("#report", (e) => e.textContent), golden);
        assert.match(await tab.$eval("#status", (e) => e.textContent), /exited with status 0\./);
        const panels = await tab.$$eval("svg .panel", (gs) => gs.map((g) => ({
          name: g.dataset.panel,
          nodes: [...g.querySelectorAll(".node")].map((c) => Number(c.dataset.node)),
          inside: [...g.querySelectorAll(".node")].every((c) => Number.isFinite(Number(c.getAttribute("cy")))),
        })));
        assert.deepEqual(panels.map((p) => p.name), ["model", "solution", "difference"]);
        for (const p of panels) {
          assert.deepEqual(p.nodes, [0, 1, 2, 3, 4, 5, 6, 7], p.name);
          assert.ok(p.inside, p.name);
        }
        await tab.close();
      });

      test(`from ${how}: axe finds no violation`, async () => {
        const tab = await open(browser, url("good"));
        await tab.evaluate(axeSource);
        const violations = await tab.evaluate(async () =>
          (await globalThis.axe.run(document)).violations.map((v) => v.id + ": " + v.nodes.map((n) => n.target).join(" ")));
        assert.deepEqual(violations, []);
        await tab.close();
      });

      test(`from ${how}: a broken module, or one that needs a missing WASI function, is said so`, async () => {
        for (const [name, expected] of [["broken", /module could not be compiled/],
          ["missing", /wasi_snapshot_preview1\.path_open/]]) {
          const tab = await open(browser, url(name));
          assert.equal(await tab.$eval("body", (b) => b.dataset.state), "failed", name);
          const error = await tab.$eval("#error", (e) => ({ shown: !e.hidden && e.offsetHeight > 0, text: e.textContent }));
          assert.ok(error.shown, name + ": the error is not shown");
          assert.match(error.text, expected, name);
          await tab.close();
        }
      });
    }
  });
}
