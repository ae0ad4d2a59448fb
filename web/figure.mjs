// The figure of fem1d's report, drawn from the report alone: the bar with its nodes, support
// and load; the computed solution on the exact one; and, for each node, how far the
// computed value lies from the exact one, beside how far the printing's rounding alone can
// move it. The one drawing of it: the page draws it in the browser at the width it has, and
// web/draw.mjs draws docs/model.svg with it under Node.
//
// Lengths are CSS pixels: drawn `width` wide and shown at that width, no text is smaller
// than 11 px.

// The model: a bar of length l in n - 1 elements of length h = l / (n - 1); node i at s = i h.
const l = 100,
  n = 8,
  h = l / (n - 1);

// Half a unit of the last of the 6 significant digits the report prints: how far the
// printing alone can move a value.
const halfUnit = (value) =>
  value === 0 ? 0 : 0.5 * 10 ** (Math.floor(Math.log10(Math.abs(value))) - 5);

// The nodes of a report: its last n lines are x. Each node has its position s, the printed
// x(i), the exact -500 s, their difference, the printing's half unit, and whether the
// difference is more than that half unit, so that the single-precision solve itself is off.
export function nodes(report) {
  const lines = report.split("\n");
  const x = lines.slice(-n).map((line) => Number(line.trim()));
  if (lines.length !== 3 * n + 2 || x.some((value) => !Number.isFinite(value)))
    throw new Error("the report does not end with the " + n + " values of x");
  return x.map((value, i) => {
    const s = i * h,
      exact = -500 * s,
      difference = value - exact,
      half = halfUnit(value);
    return {
      i,
      s,
      value,
      printed: lines[lines.length - n + i].trim(),
      exact,
      difference,
      half,
      beyond: Math.abs(difference) > half
    };
  });
}

// "0, 1 and 6": the nodes whose solve is off by more than the printing's rounding.
export function beyondRounding(report) {
  const off = nodes(report)
    .filter((node) => node.beyond)
    .map((node) => String(node.i));
  return off.length < 2
    ? off.join("")
    : off.slice(0, -1).join(", ") + " and " + off[off.length - 1];
}

// |computed - exact| of a node, to 2 significant digits.
const distance = (node) => (node.difference === 0 ? "0" : Math.abs(node.difference).toPrecision(2));

const ink = "#2c3e50",
  blue = "#2471a3",
  red = "#b03a2e",
  grey = "#738384";
// Text made safe to stand in SVG or HTML.
export const escape = (text) =>
  String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// An SVG element as text; `content` is its text, or the markup of its children.
function element(name, attributes, content = "", markup = false) {
  const list = Object.entries(attributes)
    .map(([key, value]) => ` ${key}="${escape(value)}"`)
    .join("");
  return `<${name}${list}>${markup ? content : escape(content)}</${name}>`;
}

const text = (x, y, size, words, more = {}) =>
  element("text", { x: round(x), y: round(y), "font-size": size, fill: ink, ...more }, words);
const round = (v) => Math.round(v * 10) / 10;

// Words broken into lines no wider than `width` at `size` px, with a generous estimate of
// the width of a character of a sans-serif font.
function wrap(words, size, width) {
  const limit = Math.max(8, Math.floor(width / (0.56 * size)));
  const lines = [];
  for (const word of words.split(" ")) {
    const last = lines.length - 1;
    if (last >= 0 && (lines[last] + " " + word).length <= limit) lines[last] += " " + word;
    else lines.push(word);
  }
  return lines;
}

// What every panel of a figure `width` px wide shares: the nodes, the type sizes, the plot's
// left and right edges, and the map from the position s along the bar to x.
function frame(report, width) {
  const narrow = width < 560,
    left = narrow ? 58 : 96,
    right = width - (narrow ? 16 : 40);
  const sx = (s) => left + ((s + 4) / 108) * (right - left);
  const [label, tick] = narrow ? [12, 11] : [14, 13];
  return { all: nodes(report), width, narrow, title: 15, label, tick, left, right, sx };
}

// Axes for a panel from top to bottom, values from low to high at the ticks given, with the
// position along the bar below them, pushed onto g; map takes a value to its y.
function axes({ narrow, label, tick, left, right, sx }, g, top, bottom, map, ticks, name) {
  g.push(element("line", { x1: left, y1: bottom, x2: right, y2: bottom, stroke: ink }));
  g.push(element("line", { x1: left, y1: top, x2: left, y2: bottom, stroke: ink }));
  for (const [value, words] of ticks) {
    g.push(
      element("line", {
        x1: left - 5,
        y1: round(map(value)),
        x2: left,
        y2: round(map(value)),
        stroke: ink
      })
    );
    g.push(text(left - 8, map(value) + tick / 3, tick, words, { "text-anchor": "end" }));
  }
  for (let s = 0; s <= l; s += narrow ? 25 : 20) {
    g.push(
      element("line", {
        x1: round(sx(s)),
        y1: bottom,
        x2: round(sx(s)),
        y2: bottom + 5,
        stroke: ink
      })
    );
    g.push(text(sx(s), bottom + 8 + tick, tick, String(s), { "text-anchor": "middle" }));
  }
  g.push(
    text((left + right) / 2, bottom + 16 + tick + label, label, "position along the bar, s = i h", {
      "text-anchor": "middle"
    })
  );
  const middle = (top + bottom) / 2;
  g.push(
    text(label + 2, middle, label, name, {
      "text-anchor": "middle",
      transform: `rotate(-90 ${label + 2} ${round(middle)})`
    })
  );
}

// The bar: its nodes, the support at node 0 and the load on the last node.
function model({ all, width, label, sx }, y) {
  const model = [],
    bar = y + 40;
  model.push(
    element("rect", {
      x: round(sx(0)),
      y: bar - 8,
      width: round(sx(l) - sx(0)),
      height: 16,
      fill: "#c9d7e8",
      stroke: ink,
      "stroke-width": 1.5
    })
  );
  model.push(
    element("polygon", {
      points: [sx(0), bar, sx(0) - 18, bar - 24, sx(0) - 18, bar + 24].map(round).join(" "),
      fill: "#5d6d7e",
      stroke: ink
    })
  );
  model.push(
    element("line", {
      x1: round(sx(l) + 12),
      y1: bar,
      x2: round(Math.min(width - 2, sx(l) + 60)),
      y2: bar,
      stroke: red,
      "stroke-width": 4
    })
  );
  model.push(
    element("polygon", {
      points: [sx(l) + 5, bar, sx(l) + 19, bar - 8, sx(l) + 19, bar + 8].map(round).join(" "),
      fill: red
    })
  );
  for (const node of all) {
    model.push(
      element("circle", {
        class: "node",
        "data-node": node.i,
        cx: round(sx(node.s)),
        cy: bar,
        r: 5,
        fill: ink
      })
    );
    model.push(text(sx(node.s), bar - 16, label, String(node.i), { "text-anchor": "middle" }));
  }
  model.push(text(Math.max(2, sx(0) - 20), bar + 30 + label, label, "held: x(0) = 0"));
  model.push(
    text(width - 4, bar + 30 + label, label, "load: f(7) = -500", {
      "text-anchor": "end",
      fill: red
    })
  );
  return [model, bar + 58 + label];
}

// The solution: the computed x(i), as printed, on the exact line -500 s.
function solution(f, y) {
  const { all, narrow, label, tick, left, right, sx } = f;
  const solution = [],
    legend = narrow ? y + 4 : y;
  const sTop = legend + (narrow ? 2 * (label + 8) + 8 : 8),
    sBottom = sTop + (narrow ? 220 : 260);
  const sy = (v) => sBottom - ((v + 55000) / 60000) * (sBottom - sTop);
  const legendX = narrow ? left : right - 250;
  solution.push(
    element("line", {
      x1: legendX,
      y1: legend + 10,
      x2: legendX + 26,
      y2: legend + 10,
      stroke: grey,
      "stroke-width": 2.5
    })
  );
  solution.push(text(legendX + 34, legend + 10 + label / 3, label, "exact, -500 s"));
  solution.push(element("circle", { cx: legendX + 13, cy: legend + 18 + label, r: 6, fill: blue }));
  solution.push(text(legendX + 34, legend + 18 + label + label / 3, label, "computed x(i)"));
  axes(
    f,
    solution,
    sTop,
    sBottom,
    sy,
    [-50000, -40000, -30000, -20000, -10000, 0].map((v) => [v, String(v)]),
    "x"
  );
  solution.push(
    element("line", {
      x1: round(sx(-4)),
      y1: round(sy(2000)),
      x2: round(sx(104)),
      y2: round(sy(-52000)),
      stroke: grey,
      "stroke-width": 2.5
    })
  );
  for (const node of all)
    solution.push(
      element("circle", {
        class: "node",
        "data-node": node.i,
        cx: round(sx(node.s)),
        cy: round(sy(node.value)),
        r: 6,
        fill: blue
      })
    );
  return [solution, sBottom + 24 + tick + label];
}

// The differences, on a logarithmic scale, so that 4e-5 and 0.06 are both seen: each node's
// |computed - exact|, its value written beside it, and the half unit of the last printed digit
// as a dash. A mark above its dash is a solve that is off by more than the printing's
// rounding: filled, in red.
function difference(f, y) {
  const { all, narrow, label, tick, left, sx } = f;
  const difference = [],
    dLegend = y + 4;
  const dTop = dLegend + 2 * (label + 8) + 56,
    dBottom = dTop + (narrow ? 200 : 220);
  // From 1e-11, a difference of zero too, at the bottom to 1 at the top.
  const dy = (v) => dBottom - ((Math.log10(Math.max(v, 1e-11)) + 11) / 11) * (dBottom - dTop);
  difference.push(element("circle", { cx: left + 13, cy: dLegend + 10, r: 6, fill: red }));
  difference.push(
    text(left + 30, dLegend + 10 + label / 3, label, "off by more than the rounding")
  );
  difference.push(
    element("circle", {
      cx: left + 13,
      cy: dLegend + 18 + label,
      r: 5,
      fill: "#ffffff",
      stroke: blue,
      "stroke-width": 2
    })
  );
  difference.push(text(left + 30, dLegend + 18 + label + label / 3, label, "within the rounding"));
  axes(
    f,
    difference,
    dTop,
    dBottom,
    dy,
    [-10, -8, -6, -4, -2, 0].map((e) => [10 ** e, e === 0 ? "1" : "1e" + e]),
    "|computed - exact|"
  );
  for (const node of all) {
    const cx = round(sx(node.s)),
      cy = round(dy(Math.abs(node.difference)));
    difference.push(
      element("line", {
        x1: cx - 9,
        y1: round(dy(node.half)),
        x2: cx + 9,
        y2: round(dy(node.half)),
        stroke: ink,
        "stroke-width": 2
      })
    );
    difference.push(
      node.beyond
        ? element("circle", { class: "node beyond", "data-node": node.i, cx, cy, r: 6, fill: red })
        : element("circle", {
            class: "node",
            "data-node": node.i,
            cx,
            cy,
            r: 5,
            fill: "#ffffff",
            stroke: blue,
            "stroke-width": 2
          })
    );
    difference.push(
      text(cx, cy - 12, tick, distance(node), {
        transform: `rotate(-90 ${cx} ${round(cy - 12)})`,
        dy: "0.35em",
        fill: node.beyond ? red : ink
      })
    );
  }
  return [difference, dBottom + 24 + tick + label];
}

// Each panel: its name, its title and how it is drawn.
const panels = [
  [
    "model",
    "The model: a bar of length l = 100, with n = 8 nodes at s = i h, " +
      "joined by 7 linear elements of length h = l / (n - 1)",
    model
  ],
  ["solution", "The solution: the computed x(i), as printed, on the exact x = -500 s", solution],
  [
    "difference",
    "How far each computed x(i) is from the exact value, |computed - exact|, " +
      "on a logarithmic scale; the dash is half a unit of the last printed digit",
    difference
  ]
];

// The figure as SVG markup, `width` px wide (240 at least), with the nodes of the report:
// each panel below its title, wrapped to the width.
export function figure(report, width = 880) {
  width = Math.max(240, Math.round(width));
  const f = frame(report, width),
    { all, title } = f;
  const parts = [];
  let y = 0;
  for (const [name, words, draw] of panels) {
    for (const line of wrap(words, title, width - 16)) {
      y += title + 6;
      parts.push(
        text(width / 2, y, title, line, { "text-anchor": "middle", "font-weight": "bold" })
      );
    }
    const [g, below] = draw(f, y + 8);
    parts.push(
      element("g", { class: "panel", "data-panel": name }, "\n" + g.join("\n") + "\n", true)
    );
    y = below;
  }

  const height = Math.ceil(y + 8);
  const description =
    "The bar with its 8 nodes; the computed x(i): " +
    all.map((node) => node.printed).join(", ") +
    "; their distances from -500 h i: " +
    all.map(distance).join(", ") +
    "; off by more than the printing's rounding at nodes " +
    beyondRounding(report) +
    ".";
  return (
    element(
      "svg",
      {
        xmlns: "http://www.w3.org/2000/svg",
        width,
        height,
        viewBox: `0 0 ${width} ${height}`,
        role: "img",
        "aria-labelledby": "figure-title figure-description",
        "font-family": "sans-serif"
      },
      [
        "",
        element("title", { id: "figure-title" }, "fem1d's model and solution"),
        element("desc", { id: "figure-description" }, description),
        element("rect", { x: 0, y: 0, width, height, fill: "#ffffff" }),
        ...parts,
        ""
      ].join("\n"),
      true
    ) + "\n"
  );
}
