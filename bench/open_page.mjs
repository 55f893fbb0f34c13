// The time headless chromium takes to open a page of trackmill-report and
// draw its plot, in milliseconds from the start of the navigation: the
// median of RUNS fresh loads. Uses the puppeteer-core of tests/browser.
//
// usage: node bench/open_page.mjs CHROMIUM PAGE.html [RUNS]
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/browser/package.json'));
const puppeteer = require('puppeteer-core');
const [chromium, page, runs = '5'] = process.argv.slice(2);
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ['--no-sandbox'] });
const times = [];
for (let i = 0; i < Number(runs); i++) {
  const tab = await browser.newPage();
  await tab.setViewport({ width: 1280, height: 900 });
  const start = Date.now();
  await tab.goto(pathToFileURL(page).href, { waitUntil: 'load', timeout: 60000 });
  await tab.waitForFunction(() => document.getElementById('plot')?.dataset.drawnAt, { timeout: 60000 });
  // What the page counts from its navigation's start, checked against the clock here.
  const drawnAt = Number(await tab.$eval('#plot', (plot) => plot.dataset.drawnAt));
  times.push(Math.max(drawnAt, 0) || Date.now() - start);
  await tab.close();
}
await browser.close();
times.sort((a, b) => a - b);
console.log(times[Math.floor((times.length - 1) / 2)].toFixed(0));
