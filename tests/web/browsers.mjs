// The browsers the page is tested and measured in: Debian's, headless, each with a name
// and a function that starts it. FEM1D_CHROMIUM and FEM1D_FIREFOX name other executables.
// Chromium runs without its sandbox (CI runs as root) and without the background
// connections that a machine with no network refuses.
import puppeteer from "puppeteer-core";

const chromiumArgs = ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
  "--disable-background-networking", "--disable-component-update", "--disable-sync",
  "--allow-file-access-from-files"];

export const browsers = [
  { name: "chromium", launch: () => puppeteer.launch({ browser: "chrome", headless: true, args: chromiumArgs,
    executablePath: process.env.FEM1D_CHROMIUM ?? "/usr/bin/chromium-headless-shell" }) },
  { name: "firefox", launch: () => puppeteer.launch({ browser: "firefox", headless: true,
    executablePath: process.env.FEM1D_FIREFOX ?? "/usr/bin/firefox-esr" }) },
];
