// The page benchmark's measurements, run by bench/page: see there.
//
//   node bench/page.mjs PAGE.html ROUNDS RUNS
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";

const help = process.argv.slice(2).some((arg) => arg === "-h" || arg === "--help");
if (help || process.argv.length !== 5 || !(Number(process.argv[3]) > 0) || !(Number(process.argv[4]) > 0)) {
  (help ? console.log : console.error)("usage: node bench/page.mjs PAGE.html ROUNDS RUNS (bench/page runs it; see bench/page --help)");
  process.exit(help ? 0 : 2);
}
const [page, rounds, runs] = [path.resolve(process.argv[2]), Number(process.argv[3]), Number(process.argv[4])];
const here = path.dirname(new URL(import.meta.url).pathname);
const { browsers } = await import(pathToFileURL(path.join(here, "../tests/web/browsers.mjs")).href);

const bytes = await readFile(page);
console.log(`page: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzip'd (level 9)`);

const work = await mkdtemp(path.join(tmpdir(), "fem1d-bench-"));
const blank = path.join(work, "blank.html");
await writeFile(blank, '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8"><title>blank</title></head><body></body></html>\n');

const quantile = (values, q) => {
  const v = [...values].sort((a, b) => a - b), at = (v.length - 1) * q, lo = Math.floor(at);
  return v[lo] + (v[Math.min(lo + 1, v.length - 1)] - v[lo]) * (at - lo);
};
const median = (values) => quantile(values, 0.5);

// Milliseconds from the start of navigation: to the page's own mark once its figure is
// drawn, or to the end of the blank page's load event.
async function load(tab, url, isPage) {
  await tab.goto(url, { waitUntil: "load" });
  if (isPage) {
    await tab.waitForSelector('body[data-state="drawn"]', { timeout: 30000 });
    return tab.evaluate(() => performance.getEntriesByName("fem1d-drawn")[0].startTime);
  }
  return tab.evaluate(() => performance.getEntriesByType("navigation")[0].loadEventEnd);
}

try {
  for (const kind of browsers) {
    const browser = await kind.launch();
    const tab = await browser.newPage();
    const pageUrl = pathToFileURL(page).href, blankUrl = pathToFileURL(blank).href;
    await load(tab, pageUrl, true);
    const ratios = [], pageTimes = [], blankTimes = [];
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 === 0 ? [true, false] : [false, true];
      const times = { true: [], false: [] };
      for (const isPage of order)
        for (let run = 0; run < runs; run++)
          times[isPage].push(await load(tab, isPage ? pageUrl : blankUrl, isPage));
      pageTimes.push(median(times.true));
      blankTimes.push(median(times.false));
      ratios.push(median(times.true) / median(times.false));
    }
    await browser.close();
    const f = (x) => x.toFixed(2);
    console.log(`${kind.name}: page / blank ${f(median(ratios))} (quartiles ${f(quantile(ratios, 0.25))}-${f(quantile(ratios, 0.75))}, ` +
      `range ${f(Math.min(...ratios))}-${f(Math.max(...ratios))}, ${rounds} rounds of ${runs} loads each); ` +
      `medians ${f(median(pageTimes))} ms and ${f(median(blankTimes))} ms`);
  }
} finally {
  await rm(work, { recursive: true, force: true });
}
