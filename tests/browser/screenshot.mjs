// A screenshot of a page, as the README's: node tests/browser/screenshot.mjs
// CHROMIUM PAGE.html OUT.png [WIDTH HEIGHT] (the top of the page, 1280 x 900
// by default).
import puppeteer from 'puppeteer-core';
import { pathToFileURL } from 'node:url';

const [chromium, page, out, width = '1280', height = '900'] = process.argv.slice(2);
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ['--no-sandbox'] });
const tab = await browser.newPage();
await tab.setViewport({ width: Number(width), height: Number(height) });
await tab.goto(pathToFileURL(page).href, { waitUntil: 'load' });
await tab.waitForFunction(() => document.getElementById('plot')?.dataset.drawnAt);
await tab.screenshot({ path: out });
await browser.close();
