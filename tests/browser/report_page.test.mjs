// trackmill-report's pages in Debian's chromium, driven by puppeteer-core:
// each page loads with no console error and no request that leaves it; the
// plot draws the census's partials; the sound lasts as long as the render;
// play, hover, zoom, sorting and choosing, and the comparison switch work;
// names are escaped. A screenshot of each page is kept in ARTEFACTS.
//
// Run by ctest (tests/CMakeLists.txt) with CHROMIUM, PROGRAM_DIR,
// MAKE_INPUTS, EXAMPLES_DIR and ARTEFACTS set; exits 77 (skipped) when
// puppeteer-core is not installed: npm ci --prefix tests/browser
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

let puppeteer;
try {
  puppeteer = (await import('puppeteer-core')).default;
} catch {
  console.log('puppeteer-core is not installed: npm ci --prefix tests/browser');
  process.exit(77);
}

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
};
const programDir = env('PROGRAM_DIR');
const examples = env('EXAMPLES_DIR');
const artefacts = env('ARTEFACTS');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'trackmill-report-'));
fs.mkdirSync(artefacts, { recursive: true });

execFileSync(env('MAKE_INPUTS'), [work]);

function report(input, html, ...options) {
  const output = path.join(work, html);
  const stdout = execFileSync(path.join(programDir, 'trackmill-report'), [...options, input, output]);
  return { file: output, stdout: stdout.toString() };
}

const pages = {};
let browser;

before(async () => {
  pages.example = report(path.join(examples, 'tone.sdif'), 'example.html');
  pages.compare = report(path.join(examples, 'tone.sdif'), 'compare.html', '--compare');
  pages.prepared = report(path.join(work, 'analysis.sdif'), 'prepared.html');
  pages.breakpoints = report(path.join(examples, 'tone.kvb'), 'breakpoints.html');
  pages.recording = report(path.join(work, 'recording.wav'), 'recording.html', '--compare');
  // Its bytes reach the program through a shell's pattern, not as a string.
  execFileSync('/bin/sh', ['-c', 'exec "$1" "$2"/\\<*.sdif "$3"', 'sh',
                           path.join(programDir, 'trackmill-report'), work, path.join(work, 'odd.html')]);
  pages.odd = { file: path.join(work, 'odd.html') };
  browser = await puppeteer.launch({
    executablePath: env('CHROMIUM'),
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
});

after(async () => {
  await browser?.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Opens a page; returns it with the console errors and the requests it made.
async function open(name) {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const errors = [];
  const requests = [];
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(pathToFileURL(pages[name].file).href, { waitUntil: 'load' });
  return { page, errors, requests };
}

async function screenshot(page, name) {
  await page.screenshot({ path: path.join(artefacts, `${name}.png`), fullPage: true });
}

const text = (page, selector) => page.$eval(selector, (element) => element.textContent);
const dataOf = (page, name) => page.$eval('#plot', (plot, key) => plot.dataset[key], name);

// The sound's element once its length is known.
async function sound(page, id = 'audio-sound') {
  await page.waitForFunction((i) => document.getElementById(i)?.readyState >= 1, {}, id);
  return id;
}

// The pixels of the canvas as a data URL.
const canvasImage = (page) => page.$eval('#canvas', (canvas) => canvas.toDataURL());

for (const name of ['example', 'prepared', 'breakpoints', 'odd', 'recording']) {
  test(`the ${name} page loads with no error and no request that leaves it`, async () => {
    const { page, errors, requests } = await open(name);
    await sound(page);
    await screenshot(page, name);
    assert.deepEqual(errors, []);
    for (const url of requests)
      assert.match(url, /^(file|data|blob):/, `a request for ${url}`);
    await page.close();
  });
}

test('the plot draws as many partials as the census counts', async () => {
  const counts = {
    example: ['#census', /(\d+) partials? written/],
    prepared: ['#prepared-census', /(\d+) partials? written/],
    breakpoints: ['#check', /breakpoint file, (\d+) partials?/],
  };
  for (const [name, [selector, pattern]] of Object.entries(counts)) {
    const { page } = await open(name);
    const census = (await text(page, selector)).match(pattern);
    assert.ok(census, `${name}: ${await text(page, selector)}`);
    assert.equal(await dataOf(page, 'partials'), census[1], name);
    assert.ok(Number(await dataOf(page, 'durationMs')) > 0);
    await page.close();
  }
});

test('the prepared page says so at the top and names the command', async () => {
  const { page } = await open('prepared');
  const lead = await text(page, '#lead');
  assert.match(lead, /^trackmill would not convert this file as it is/);
  assert.match(lead, /trackmill-prepare \S*analysis\.sdif \S*analysis-prepared\.sdif$/);
  assert.match(await text(page, '#preparation'), /^read: RBEP stream 1/);
  // Its table lists slots: the partials each chains and the frequencies they span.
  const headings = await page.$$eval('#partials th', (cells) => cells.map((c) => c.textContent));
  assert.deepEqual(headings.slice(0, 1).concat(headings.slice(4, 6)), ['slot', 'partials', 'frequencies']);
  const first = await page.$$eval('#partials tbody tr:first-child td', (cells) => cells.map((c) => c.textContent));
  assert.equal(first[4], '1');
  assert.match(first[5], /^\d+\u2013\d+ Hz$/);
  // The table's scrollbar stands beside the table, not at the page's far edge.
  const edges = await page.evaluate(() => [document.getElementById('table').getBoundingClientRect().right,
                                           document.getElementById('partials').getBoundingClientRect().right]);
  assert.ok(edges[0] - edges[1] < 24, JSON.stringify(edges));
  await page.close();
});

test('the sound lasts as long as the render, within a millisecond', async () => {
  for (const name of ['example', 'prepared', 'breakpoints']) {
    const { page } = await open(name);
    const rendered = (await text(page, '#render')).match(/at (\d+) Hz, .*, (\d+) samples/);
    assert.ok(rendered, name);
    const id = await sound(page);
    const duration = await page.$eval(`#${id}`, (audio) => audio.duration);
    assert.ok(Math.abs(duration - Number(rendered[2]) / Number(rendered[1])) < 0.001,
              `${name}: ${duration} s`);
    await page.close();
  }
});

test('the space bar plays, the playhead moves over the plot, and pauses', async () => {
  const { page } = await open('example');
  const id = await sound(page);
  const still = await canvasImage(page);
  await page.keyboard.press('Space');
  await page.waitForFunction((i) => document.getElementById(i).currentTime > 0.2, {}, id);
  await page.waitForFunction(() => document.getElementById('play').textContent === 'Pause');
  const playing = await canvasImage(page);
  assert.notEqual(playing, still);
  // Where the playhead is drawn, the canvas holds its red (read at once,
  // between two frames, in the pixel its line of 2 covers whole).
  const at = await page.$eval('#canvas', (canvas) => {
    const x = Number(document.getElementById('plot').dataset.playheadX);
    const ratio = canvas.width / canvas.clientWidth;
    const pixel = canvas.getContext('2d').getImageData(Math.floor(x * ratio), Math.round(200 * ratio), 1, 1).data;
    return { x, red: pixel[0] > 150 && pixel[1] < 100 && pixel[2] < 100 };
  });
  assert.ok(at.x > 96 && at.red, JSON.stringify(at));
  await page.keyboard.press('Space');
  await page.waitForFunction((i) => document.getElementById(i).paused, {}, id);
  await page.waitForFunction(() => document.getElementById('play').textContent === 'Play');
  // With the button focused by a click, the space bar still plays and pauses once.
  await page.click('#play');
  await page.waitForFunction((i) => !document.getElementById(i).paused, {}, id);
  await page.keyboard.press('Space');
  await page.waitForFunction((i) => document.getElementById(i).paused, {}, id);
  await new Promise((resolve) => setTimeout(resolve, 200));
  assert.ok(await page.$eval(`#${id}`, (audio) => audio.paused));
  await page.close();
});

test('the playhead moves however the sound was started', async () => {
  const { page } = await open('example');
  const id = await sound(page);
  // As the media keys or a headset's button start it: the element's own play().
  await page.$eval(`#${id}`, (audio) => audio.play());
  await page.waitForFunction((i) => document.getElementById(i).currentTime > 0.2, {}, id);
  const first = await dataOf(page, 'playheadX');
  await page.waitForFunction((x) => document.getElementById('plot').dataset.playheadX !== x, {}, first);
  assert.ok(Number(await dataOf(page, 'playheadX')) > Number(first));
  await page.$eval(`#${id}`, (audio) => audio.pause());
  await page.close();
});

test('hovering near a partial shows its number, time, note and level', async () => {
  const { page } = await open('example');
  const at = await page.evaluate(() => window.trackmillReport.pointOf(3));
  await page.mouse.move(at.x, at.y + 2);
  await page.waitForSelector('#tip:not([hidden])');
  const tip = await text(page, '#tip');
  assert.match(tip, /^partial 3\n[\d.]+ s\n[\d.]+ Hz, [A-G]#?\d [+\u2212]\d+ cents\n\u2212?[\d.]+ dB\nlasts [\d.]+ s$/);
  await page.close();
});

test('a drag across the time axis zooms in, a double click zooms out', async () => {
  const { page } = await open('example');
  const box = await (await page.$('#canvas')).boundingBox();
  const full = await dataOf(page, 'viewMs');
  await page.mouse.move(box.x + 300, box.y + 200);
  await page.mouse.down();
  await page.mouse.move(box.x + 500, box.y + 200, { steps: 5 });
  await page.mouse.up();
  const zoomed = (await dataOf(page, 'viewMs')).split(' ').map(Number);
  const [t0, t1] = full.split(' ').map(Number);
  assert.ok(zoomed[0] > t0 && zoomed[1] < t1 && zoomed[1] > zoomed[0], `${zoomed} of ${full}`);
  await page.mouse.click(box.x + 400, box.y + 200, { clickCount: 2 });
  assert.equal(await dataOf(page, 'viewMs'), full);
  await page.close();
});

test('a click on the plot plays from that time', async () => {
  const { page } = await open('example');
  const id = await sound(page);
  const at = await page.evaluate(() => window.trackmillReport.pointOf(1));
  const time = await page.evaluate(() => window.trackmillReport.timeOf(window.trackmillReport.pointOf(1).x));
  await page.mouse.click(at.x, at.y);
  await page.waitForFunction((i) => !document.getElementById(i).paused, {}, id);
  const now = await page.$eval(`#${id}`, (audio) => audio.currentTime);
  assert.ok(now >= time - 0.01 && now < time + 0.5, `${now} after a click at ${time}`);
  await page.close();
});

test('sorting the table and choosing a row highlights its partial', async () => {
  const { page } = await open('example');
  const numbers = () => page.$$eval('#partials tbody tr', (rows) => rows.map((r) => Number(r.dataset.partial)));
  assert.deepEqual(await numbers(), [1, 2, 3, 4, 5, 6, 7, 8]);
  await page.click('#partials th[data-key="6"]'); // peak, ascending: the quietest first
  assert.deepEqual(await numbers(), [8, 7, 6, 5, 4, 3, 2, 1]);
  await page.click('#partials th[data-key="6"]');
  assert.deepEqual(await numbers(), [1, 2, 3, 4, 5, 6, 7, 8]);
  await page.click('#partials th[data-key="3"]'); // duration, ascending
  assert.equal((await numbers())[0], 8);
  const before = await canvasImage(page);
  await page.click('#partials tbody tr[data-partial="5"]');
  assert.equal(await dataOf(page, 'highlight'), '5');
  assert.notEqual(await canvasImage(page), before);
  assert.ok(await page.$eval('#partials tr[data-partial="5"]', (row) => row.classList.contains('chosen')));
  await screenshot(page, 'example-chosen');
  await page.close();
});

test('--compare switches between the sounds at the same position', async () => {
  const { page, errors } = await open('compare');
  await sound(page, 'audio-sound');
  await sound(page, 'audio-comparison');
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('audio-sound').currentTime > 0.3);
  await page.click('#switch');
  const state = await page.evaluate(() => {
    const [a, b] = ['audio-sound', 'audio-comparison'].map((id) => document.getElementById(id));
    return { a: a.currentTime, aPaused: a.paused, b: b.currentTime };
  });
  // The comparison goes on from where the first stopped (and may have played on a little).
  assert.ok(state.aPaused);
  assert.ok(state.b >= state.a - 0.02 && state.b < state.a + 0.3, JSON.stringify(state));
  await page.waitForFunction(() => {
    const b = document.getElementById('audio-comparison');
    return !b.paused && b.currentTime > 0.4;
  });
  assert.match(await text(page, '#hearing'), /the analysis as read/);
  await screenshot(page, 'compare');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a recording\'s page goes round the breakpoint file, the recording and the analysis', async () => {
  const { page, errors } = await open('recording');
  assert.match(await text(page, '#lead'),
    /trackmill-analyze recording\.wav recording\.sdif, trackmill-prepare recording\.sdif recording-prepared\.sdif && trackmill recording-prepared\.sdif recording\.kvb/);
  assert.match(await text(page, '#analysis'), /^read: .*recording\.wav: 1\.500 s at 44100 Hz/);
  const ids = ['audio-sound', 'audio-recording', 'audio-comparison'];
  for (const id of ids) await sound(page, id);
  // The recording keeps its own length.
  const recorded = await page.$eval('#audio-recording', (a) => a.duration);
  assert.ok(Math.abs(recorded - 1.5) < 0.01, String(recorded));
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('audio-sound').currentTime > 0.3);
  for (const [at, next, heard] of [[1, 'the analysis as read', 'the recording'],
                                   [2, 'the breakpoint file', 'the analysis as read'],
                                   [0, 'the recording', 'the breakpoint file']]) {
    const before = await page.evaluate(() =>
      [...document.querySelectorAll('audio')].find((a) => !a.paused).currentTime);
    await page.click('#switch');
    const state = await page.evaluate((id) => {
      const playing = [...document.querySelectorAll('audio')].filter((a) => !a.paused);
      return { playing: playing.map((a) => a.id), t: document.getElementById(id).currentTime };
    }, ids[at]);
    assert.deepEqual(state.playing, [ids[at]]);
    assert.ok(state.t >= before - 0.02 && state.t < before + 0.3, JSON.stringify({ before, state }));
    assert.equal(await text(page, '#switch'), `Hear ${next}`);
    assert.equal(await text(page, '#hearing'), `hearing: ${heard}`);
  }
  await screenshot(page, 'recording');
  assert.deepEqual(errors, []);
  await page.close();
});

test('a name with markup, quotes and bytes that are not UTF-8 is shown as text', async () => {
  const { page } = await open('odd');
  const shown = '<b>&amp; "quoted" \'single\' \uFFFD\uFFFD.sdif';
  assert.equal(await text(page, 'h1'), shown);
  assert.equal(await page.title(), `${shown} \u00b7 trackmill-report`);
  // The file's name alone: the page does not show the folders of its path.
  assert.equal(await text(page, '.file'), shown);
  assert.equal(await page.$('h1 b'), null);
  assert.ok((await text(page, '#census')).includes(shown + ': SDIF'));
  await page.close();
});
