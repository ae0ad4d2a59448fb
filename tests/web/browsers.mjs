// The browsers the page is tested and measured in: Debian's, headless, each with a name
// and a function that starts it. FEM1D_CHROMIUM and FEM1D_FIREFOX name other executables.
// Chromium runs without its sandbox (CI runs as root) and without the background
// connections that a machine with no network refuses.
import puppeteer from "puppeteer-core";

const chromiumArgs = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--allow-file-access-from-files"
];

// launch({ javascript: false }) starts a browser that runs no page's scripts.
export const browsers = [
  {
    name: "chromium",
    launch: ({ javascript = true } = {}) =>
      puppeteer.launch({
        browser: "chrome",
        headless: true,
        args: javascript ? chromiumArgs : [...chromiumArgs, "--blink-settings=scriptEnabled=false"],
        executablePath: process.env.FEM1D_CHROMIUM ?? "/usr/bin/chromium-headless-shell"
      })
  },
  {
    name: "firefox",
    launch: ({ javascript = true } = {}) =>
      puppeteer.launch({
        browser: "firefox",
        headless: true,
        extraPrefsFirefox: javascript ? {} : { "javascript.enabled": false },
        executablePath: process.env.FEM1D_FIREFOX ?? "/usr/bin/firefox-esr"
      })
  }
];
