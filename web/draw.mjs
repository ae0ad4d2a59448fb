// Draws the figure of a report with web/figure.mjs, docs/model.svg among them:
//
//   node web/draw.mjs REPORT.txt [WIDTH]   the SVG on standard output, WIDTH px wide (880)
//   node web/draw.mjs --beyond REPORT.txt  the nodes whose solve is off by more than the
//                                          printing's rounding, as "0, 1 and 6"
import "../scripts/lib/cli.mjs";
import { readFileSync } from "node:fs";
import { argv, exit, stdout } from "node:process";
import { beyondRounding, figure } from "./figure.mjs";

const args = argv.slice(2);
if (args.length === 0 || args.includes("-h") || args.includes("--help")) {
  console.log(
    "usage: node web/draw.mjs REPORT.txt [WIDTH], or node web/draw.mjs --beyond REPORT.txt"
  );
  exit(args.length === 0 ? 2 : 0);
}
if (args[0] === "--beyond") stdout.write(beyondRounding(readFileSync(args[1], "utf8")) + "\n");
else
  stdout.write(
    figure(readFileSync(args[0], "utf8"), args[1] === undefined ? 880 : Number(args[1]))
  );
