// The page benchmark's measurements, run by bench/page: see there.
//
//   node bench/page.mjs PAGE.html PAIRS
import "../scripts/lib/cli.mjs";
import { readFile } from "node:fs/promises";
import { fileURLToPath, pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";

const [page, pairs] = [process.argv[2], Number(process.argv[3])];
const help = ["-h", "--help"].includes(page);
if (help || process.argv.length !== 4 || !(pairs > 0)) {
  (help ? console.log : console.error)(
    "usage: node bench/page.mjs PAGE.html PAIRS (bench/page runs it; see bench/page --help)"
  );
  process.exit(help ? 0 : 2);
}
const bytes = await readFile(page);
// Imported once the arguments are read: puppeteer is in tests/web, installed by bench/page.
const { browsers } = await import("../tests/web/browsers.mjs");
console.log(
  `page: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip'd (level 9)`
);
// The reference: a page with nothing in it, beside this file.
const blank = fileURLToPath(new URL("blank.html", import.meta.url));

// The q-quantile (0 to 1) of the values, interpolated between the two nearest.
const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b),
    at = (v.length - 1) * q,
    lo = Math.floor(at);
  return (v[lo] + (v[Math.min(lo + 1, v.length - 1)] - v[lo]) * (at - lo)).toFixed(2);
};

// Milliseconds from the start of navigation: to the page's own mark once its figure is
// drawn, or to the end of the blank page's load event.
async function load(tab, file) {
  await tab.goto(pathToFileURL(file).href, { waitUntil: "load" });
  if (file === blank)
    return tab.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd);
  await tab.waitForSelector('body[data-state="drawn"]', { timeout: 30000 });
  return tab.evaluate(() => performance.getEntriesByName("fem1d-drawn")[0].startTime);
}

for (const kind of browsers) {
  const browser = await kind.launch();
  const tab = await browser.newPage();
  await load(tab, page);
  // Each pair loads the page and the blank page, in turn first, and gives one ratio.
  const times = { [page]: [], [blank]: [] },
    ratios = [];
  for (let pair = 0; pair < pairs; pair++) {
    for (const file of pair % 2 ? [blank, page] : [page, blank])
      times[file].push(await load(tab, file));
    ratios.push(times[page].at(-1) / times[blank].at(-1));
  }
  await browser.close();
  const [low, median, high] = [0.25, 0.5, 0.75].map((q) => quantile(ratios, q));
  const [pageMs, blankMs] = [page, blank].map((file) => quantile(times[file], 0.5));
  console.log(
    `${kind.name}: page / blank ${median} (quartiles ${low}-${high}, ${pairs} pairs of loads); ` +
      `medians ${pageMs} ms and ${blankMs} ms`
  );
}
