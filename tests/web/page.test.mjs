// Drives fem1d.html in headless Chromium and Firefox, Debian's own, from file:// and over
// HTTP on 127.0.0.1, and checks what a reader sees: the report, byte for byte as the golden
// file holds it, with K, f and x labelled beside it; a figure with a mark for each of the 8
// nodes in each of its three panels, and the nodes whose solve is off named under it; no
// accessibility violation that axe finds. On small and common phones (320 and 390 px) and
// a desktop (1280 px), and on the phone with the text at 200 % (the root's font size
// doubled, as a browser's text zoom does), nothing but the report scrolls sideways, also
// with the manual page and the licences opened, the report
// can be scrolled to its end, and no text of the figure is smaller than 11 px; a screenshot
// of each is kept. Without JavaScript the page says that it needs it. Pages built around a
// broken module, one that needs a WASI function the page does not provide, one that exits
// non-zero or writes to standard error, and one that traps must say so, with the status line
// and the message, instead of staying blank or drawing it.
//
//   FEM1D_PAGE=build/wasi/fem1d.html node --test tests/web/
//
// FEM1D_PAGE is the page under test (relative to where this is run); FEM1D_SOURCE_DIR the
// project, where this file is a copy elsewhere; FEM1D_SCREENSHOTS the folder the screenshots
// go to (a temporary one by default; each path is printed). The browsers: browsers.mjs.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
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
const { libraries } = JSON.parse(await readFile(path.join(project, "third-party.json"), "utf8"));
const { beyondRounding } = await import(pathToFileURL(path.join(project, "web/figure.mjs")).href);

// Small WebAssembly modules, in the binary format (every size under 128, one byte each).
const label = (text) => {
  const b = [...new TextEncoder().encode(text)];
  return [b.length, ...b];
};
const vector = (items) => [items.length, ...items.flat()];
const section = (id, content) => [id, content.length, ...content];
const wasm = (...sections) =>
  Uint8Array.from([0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0, ...sections.flat()]);
const wasi = (name, type) => [...label("wasi_snapshot_preview1"), ...label(name), 0x00, type];

// A module that imports one WASI function no page provides, and does nothing.
const moduleNeeding = (name) =>
  wasm(section(1, vector([[0x60, 0, 0]])), section(2, vector([wasi(name, 0)])));

// A module whose _start traps: its one instruction is unreachable.
const moduleTrapping = () =>
  wasm(
    section(1, vector([[0x60, 0, 0]])),
    section(3, vector([[0]])),
    section(5, vector([[0, 1]])),
    section(
      7,
      vector([
        [...label("memory"), 2, 0],
        [...label("_start"), 0, 0]
      ])
    ),
    section(10, vector([[3, 0, 0x00, 0x0b]]))
  );

// A module that writes `message` to its standard error, then exits with `status` (a
// return from _start, for 0). Its memory holds the one iovec at 0 and the message at 16.
function moduleExiting(status, message) {
  const text = [...new TextEncoder().encode(message)];
  const i32 = (n) => [n & 0xff, (n >> 8) & 0xff, (n >> 16) & 0xff, n >>> 24];
  const types = vector([
    [0x60, 4, 0x7f, 0x7f, 0x7f, 0x7f, 1, 0x7f],
    [0x60, 1, 0x7f, 0],
    [0x60, 0, 0]
  ]);
  // fd_write(2, the iovec, 1, where the count goes), dropped; then proc_exit(status).
  const body = [
    0,
    0x41,
    2,
    0x41,
    0,
    0x41,
    1,
    0x41,
    8,
    0x10,
    0,
    0x1a,
    ...(status === 0 ? [] : [0x41, status, 0x10, 1]),
    0x0b
  ];
  return wasm(
    section(1, types),
    section(2, vector([wasi("fd_write", 0), wasi("proc_exit", 1)])),
    section(3, vector([[2]])),
    section(5, vector([[0, 1]])),
    section(
      7,
      vector([
        [...label("memory"), 2, 0],
        [...label("_start"), 0, 2]
      ])
    ),
    section(10, vector([[body.length, ...body]])),
    section(
      11,
      vector([
        [
          0,
          0x41,
          0,
          0x0b,
          ...vector([...i32(16), ...i32(text.length), ...i32(0), ...i32(0), ...text])
        ]
      ])
    )
  );
}

let work, server, origin, screenshots;
const pages = {};

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), "fem1d-web-"));
  pages.good = page;
  const module = path.join(work, "broken.wasm");
  // The magic number and version, then a section that is not one.
  await writeFile(module, Uint8Array.from([0x00, 0x61, 0x73, 0x6d, 1, 0, 0, 0, 0xff]));
  const modules = { broken: module };
  for (const [name, bytes] of [
    ["missing", moduleNeeding("path_open")],
    ["failing", moduleExiting(1, "")],
    ["complaining", moduleExiting(0, "fem1d: something went wrong\n")],
    ["trapping", moduleTrapping()]
  ]) {
    modules[name] = path.join(work, name + ".wasm");
    await writeFile(modules[name], bytes);
  }
  const manual = path.join(work, "manual.html");
  await writeFile(manual, "<p>The manual page.</p>\n");
  for (const [name, wasm] of Object.entries(modules)) {
    pages[name] = path.join(work, name + ".html");
    execFileSync(process.execPath, [
      path.join(project, "web/build-page.mjs"),
      wasm,
      "0.0.0",
      path.join(project, "tests/golden/report.txt"),
      manual,
      pages[name],
      path.join(project, "LICENSES", "MIT.txt"),
      "0.0.0",
      manual
    ]);
  }
  screenshots = path.resolve(process.env.FEM1D_SCREENSHOTS ?? path.join(work, "screenshots"));
  await mkdir(screenshots, { recursive: true });
  const served = Object.fromEntries(
    Object.entries(pages).map(([name, file]) => [`/${name === "good" ? "fem1d" : name}.html`, file])
  );
  server = createServer(async (request, response) => {
    const file = served[request.url];
    if (file === undefined) {
      response.writeHead(404).end();
      return;
    }
    response
      .writeHead(200, { "content-type": "text/html; charset=utf-8" })
      .end(await readFile(file));
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  origin = "http://127.0.0.1:" + server.address().port;
});

after(async () => {
  await new Promise((resolve) => server.close(resolve));
  await rm(work, { recursive: true, force: true });
});

// Opens a page in a window `width` px wide and waits until it has drawn its figure or
// given up.
async function open(browser, url, width = 1280) {
  const tab = await browser.newPage();
  await tab.setViewport({ width, height: 900 });
  await tab.goto(url);
  await tab.waitForSelector("body[data-state]", { timeout: 30000 });
  return tab;
}

// What the layout of an open page is at its width: how wide the document is beside the
// window; the report's box, whether it overflows and whether its end can be scrolled to,
// and whether the hint that it scrolls is shown; the smallest text of the figure, in CSS
// px as drawn; and the labels beside the report, by line.
const layout = (tab) =>
  tab.evaluate(async () => {
    const box = document.querySelector(".report .box");
    const overflows = box.scrollWidth > box.clientWidth;
    box.scrollLeft = box.scrollWidth;
    await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const svg = document.querySelector("#figure svg");
    const scale = svg.getBoundingClientRect().width / svg.viewBox.baseVal.width;
    const sizes = [...svg.querySelectorAll("text")].map(
      (t) => parseFloat(getComputedStyle(t).fontSize) * scale
    );
    return {
      document: document.documentElement.scrollWidth,
      window: document.documentElement.clientWidth,
      overflows,
      scrollable: ["auto", "scroll"].includes(getComputedStyle(box).overflowX),
      end: Math.abs(box.scrollLeft + box.clientWidth - box.scrollWidth) <= 1,
      hint: !document.getElementById("scroll-hint").hidden,
      smallest: Math.min(...sizes),
      texts: sizes.length,
      labels: document.querySelector(".report .labels").textContent.split("\n")
    };
  });

for (const kind of browsers) {
  describe(kind.name, () => {
    let browser;
    before(async () => {
      browser = await kind.launch();
    });
    after(async () => browser?.close());

    for (const how of ["file", "http"]) {
      const url = (name) =>
        how === "file"
          ? pathToFileURL(pages[name]).href
          : origin + "/" + (name === "good" ? "fem1d" : name) + ".html";

      test(`from ${how}: the report is the golden text and the figure has all 8 nodes in each panel`, async () => {
        const tab = await open(browser, url("good"));
        assert.equal(
          await tab.$eval("body", (b) => b.dataset.state),
          "drawn",
          await tab.$eval("#error", (e) => e.textContent)
        );
        assert.equal(await tab.$eval("#report", (e) => e.textContent), golden);
        assert.match(await tab.$eval("#status", (e) => e.textContent), /exited with status 0\./);
        const panels = await tab.$$eval("svg .panel", (gs) =>
          gs.map((g) => ({
            name: g.dataset.panel,
            nodes: [...g.querySelectorAll(".node")].map((c) => Number(c.dataset.node)),
            inside: [...g.querySelectorAll(".node")].every((c) =>
              Number.isFinite(Number(c.getAttribute("cy")))
            )
          }))
        );
        assert.deepEqual(
          panels.map((p) => p.name),
          ["model", "solution", "difference"]
        );
        for (const p of panels) {
          assert.deepEqual(p.nodes, [0, 1, 2, 3, 4, 5, 6, 7], p.name);
          assert.ok(p.inside, p.name);
        }
        // The nodes marked off in the figure are those its caption names, from the report.
        const marked = await tab.$$eval("svg [data-panel=difference] .beyond", (cs) =>
          cs.map((c) => c.dataset.node)
        );
        assert.equal(await tab.$eval("#beyond", (e) => e.textContent), beyondRounding(golden));
        assert.deepEqual(marked, beyondRounding(golden).split(/, | and /));
        assert.match(await tab.$eval("details .manual", (e) => e.textContent), /fem1d/);
        await tab.close();
      });

      test(`from ${how}: a broken module, one that needs a missing WASI function, exits non-zero, writes to stderr or traps, is said so`, async () => {
        // Each: what the error says, and the status line.
        const ran = (status) => `fem1d ran in this browser and exited with status ${status}.`;
        for (const [name, expected, said] of [
          ["broken", /module could not be compiled/, "fem1d did not run."],
          ["missing", /wasi_snapshot_preview1\.path_open/, "fem1d did not run."],
          ["failing", /fem1d exited with status 1/, ran(1)],
          ["complaining", /fem1d exited with status 0: fem1d: something went wrong/, ran(0)],
          ["trapping", /unreachable/, "fem1d did not run."]
        ]) {
          const tab = await open(browser, url(name));
          assert.equal(await tab.$eval("body", (b) => b.dataset.state), "failed", name);
          assert.equal(await tab.$eval("#status", (e) => e.textContent), said, name);
          const error = await tab.$eval("#error", (e) => ({
            shown: !e.hidden && e.offsetHeight > 0,
            text: e.textContent
          }));
          assert.ok(error.shown, name + ": the error is not shown");
          assert.match(error.text, expected, name);
          await tab.close();
        }
      });
    }

    for (const [width, zoom] of [
      [320, 1],
      [390, 1],
      [390, 2],
      [1280, 1]
    ]) {
      const at = `at ${width} px${zoom === 1 ? "" : ", text at " + zoom * 100 + " %"}`;
      test(`${at}: only the report scrolls sideways, to its end; the figure's text is 11 px or more; K, f and x are labelled; axe finds nothing`, async (t) => {
        const tab = await open(browser, pathToFileURL(pages.good).href, width);
        if (zoom !== 1) {
          // The browser's text zoom: every size given in rem or em grows, and the page is laid
          // out again.
          await tab.evaluate((z) => {
            document.documentElement.style.fontSize = z * 100 + "%";
          }, zoom);
          await tab.evaluate(
            () =>
              new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)))
          );
        }
        const seen = await layout(tab);
        assert.ok(
          seen.document <= seen.window,
          `the document is ${seen.document} px wide in a ${seen.window} px window`
        );
        assert.ok(seen.texts > 0);
        assert.ok(seen.smallest >= 11 - 0.01, `the figure's smallest text is ${seen.smallest} px`);
        if (seen.overflows) {
          assert.ok(
            seen.scrollable && seen.end,
            "the report's box does not scroll to the report's end"
          );
          assert.ok(seen.hint, "nothing says that the report scrolls");
        }
        assert.equal(seen.hint, seen.overflows);
        assert.deepEqual([seen.labels[0], seen.labels[9], seen.labels[18]], ["K", "f", "x"]);
        assert.equal(await tab.$eval("#report", (e) => e.textContent), golden);
        await tab.evaluate(axeSource);
        const violations = await tab.evaluate(async () =>
          (await globalThis.axe.run(document)).violations.map(
            (v) => v.id + ": " + v.nodes.map((n) => n.target).join(" ")
          )
        );
        assert.deepEqual(violations, []);
        const name = `${kind.name}-${width}px${zoom === 1 ? "" : "-text-" + zoom * 100}`;
        const shot = path.join(screenshots, `${name}.png`);
        await tab.screenshot({ path: shot, fullPage: true });
        t.diagnostic("screenshot: " + shot);
        console.log("screenshot: " + shot);
        // Every part of the page opened, as a reader may open them: the manual page and the
        // licences, whose texts wrap, widen it no more. (Opened, the page is too long for a
        // screenshot of it whole: this one shows the licences.)
        const opened = await tab.evaluate(async () => {
          for (const part of document.querySelectorAll("details")) part.open = true;
          await new Promise((resolve) =>
            requestAnimationFrame(() => requestAnimationFrame(resolve))
          );
          document.getElementById("licences").scrollIntoView();
          return {
            document: document.documentElement.scrollWidth,
            window: document.documentElement.clientWidth
          };
        });
        assert.ok(
          opened.document <= opened.window,
          `with every part opened, the document is ${opened.document} px wide in a ${opened.window} px window`
        );
        const openedShot = path.join(screenshots, `${name}-opened.png`);
        await tab.screenshot({ path: openedShot });
        console.log("screenshot: " + openedShot);
        await tab.close();
      });
    }

    test("without JavaScript: the page says that it needs it, and shows the report it was made with", async () => {
      const plain = await kind.launch({ javascript: false });
      try {
        const tab = await plain.newPage();
        await tab.setViewport({ width: 390, height: 900 });
        await tab.goto(pathToFileURL(pages.good).href);
        const seen = await tab.evaluate(() => ({
          state: document.body.dataset.state ?? null,
          live: document.getElementById("live").offsetHeight,
          text: document.body.innerText,
          report: [...document.querySelectorAll("pre")].find(
            (p) => p.offsetHeight > 0 && p.id !== "report"
          )?.textContent
        }));
        assert.equal(seen.state, null, "the page's script ran");
        assert.equal(seen.live, 0, "the parts that need the script are shown");
        assert.match(seen.text, /needs JavaScript and WebAssembly/);
        assert.match(seen.text, /not\s+computed in your browser/);
        assert.equal(seen.report, golden);
        // The licences part is there without the script: fem1d's licence, Eigen with its
        // version, and each library that third-party.json says the module holds, with its
        // licence, the place of its source and the texts it asks to be passed on. It is
        // opened as its summary would open it (a click through Firefox's remote protocol needs
        // the page's JavaScript).
        const licences = await tab.$eval("#licences", (d) => {
          d.open = true;
          return { shown: d.querySelector("pre").offsetHeight > 0, text: d.innerText };
        });
        assert.ok(licences.shown, "the licences part does not show its texts when open");
        assert.match(licences.text, /fem1d \S+ is free software under the MIT licence/);
        assert.match(licences.text, /Permission is hereby granted, free of charge/);
        assert.match(licences.text, /Eigen \d+\.\d+\.\d+/);
        const inPage = libraries.filter((library) => library.in.page);
        assert.ok(inPage.length > 1);
        for (const library of inPage) {
          for (const fact of [library.name, library.licence, `apt-get source ${library.source}`]) {
            assert.ok(licences.text.includes(fact), `${library.name}: ${fact}`);
          }
        }
        assert.match(licences.text, /Rich Felker/, "wasi-libc's notices are not passed on");
        // The texts of notices/ that third-party.json gives the page, whole, and no other.
        const notices = await tab.$eval("#licences", (d) =>
          [...d.querySelectorAll(".notice")].map((part) => [
            part.dataset.notice,
            part.querySelector("pre").textContent
          ])
        );
        const files = execFileSync(
          process.execPath,
          [path.join(project, "scripts/lib/notices.mjs"), "--notices", "page"],
          { encoding: "utf8" }
        )
          .trim()
          .split("\n");
        assert.deepEqual(
          notices.map(([file]) => file),
          files
        );
        for (const [file, text] of notices) {
          assert.equal(
            text,
            (await readFile(path.join(project, "notices", file), "utf8")).trim(),
            file
          );
        }
      } finally {
        await plain.close();
      }
    });
  });
}
