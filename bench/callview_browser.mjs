// callview's page for the kernel's call list in headless Chromium: the time
// from navigation to data-ready (the start view shown), from a search
// keystroke to its results on screen, and from a click to the function view
// on screen; medians over fresh browsers. Writes the section "callview in a
// browser" of bench/RESULTS.md (or the file given), leaving the rest as it is.
//
//   node bench/callview_browser.mjs [--build BUILD] [--list CALLS] [--runs N] [--out FILE]
//
// BUILD (default build) holds bin/callview; CALLS defaults to the kernel's
// call list that bench/bench.py writes into the bench cache. Without that
// list or without Chromium it says so and leaves the results alone.
import { execFileSync } from 'node:child_process';
import { closeSync, existsSync, openSync, rmSync, statSync } from 'node:fs';
import { homedir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { benchSetup, guardedPage, median, ms, startBrowser, writeSection }
  from '../tests/browser/browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const cache = process.env.CALLTOOLS_BENCH_CACHE ??
  join(process.env.XDG_CACHE_HOME ?? join(homedir(), '.cache'), 'calltools-bench');
const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: join(root, 'build') },
    list: { type: 'string', default: join(cache, 'data', 'kernel-calls.txt') },
    runs: { type: 'string', default: '5' },
    out: { type: 'string', default: join(root, 'bench', 'RESULTS.md') },
  },
});
const heading = '## callview in a browser';
// The targets: start view, keystroke, click (milliseconds).
const targets = { ready: 5000, key: 100, click: 100 };
// Typed one key at a time: the first keys match many names, the last none
// (every name is searched). Each changes the results.
const keys = 'kmallocz';

function log(text) {
  process.stderr.write(`callview_browser: ${text}\n`);
}

if (!existsSync(options.list)) {
  log(`no call list at ${options.list} (bench/bench.py writes it from the kernel corpus): skipped`);
  process.exit(0);
}
const build = resolve(options.build);
const { chromium, puppeteer, work } = await benchSetup(log, build, 'bench-browser');

// The page, written once.
const page = join(work, 'kernel.html');
{
  const input = openSync(options.list, 'r');
  const output = openSync(page, 'w');
  const started = process.hrtime.bigint();
  execFileSync(join(build, 'bin', 'callview'), [], { stdio: [input, output, 'inherit'] });
  log(`page written in ${Number(process.hrtime.bigint() - started) / 1e6} ms`);
  closeSync(input);
  closeSync(output);
}
const url = pathToFileURL(page).href;
const listBytes = statSync(options.list).size;
const pageBytes = statSync(page).size;

// Put into every document before its own script: the time data-ready is
// set, and benchArmed(kind, name), which waits for the next keydown or
// click and resolves with the time from that event to the first frame drawn
// after it that shows the outcome: #results changed (name null), or the
// function view of NAME.
function timers() {
  window.benchTimes = {};
  new MutationObserver(() => {
    if (!window.benchTimes.ready && document.documentElement?.dataset.ready === 'yes') {
      window.benchTimes.ready = performance.now();
    }
  }).observe(document, { attributes: true, attributeFilter: ['data-ready'], subtree: true });
  window.benchArmed = (kind, name) => new Promise((finish) => {
    let changed = false;
    const results = new MutationObserver(() => { changed = true; });
    results.observe(document.getElementById('results'), { childList: true, subtree: true, characterData: true });
    const shown = () => name === null ? changed : !document.getElementById('function').hidden &&
      document.getElementById('name').textContent === name;
    let start = null;
    const check = () => {
      if (shown()) {
        results.disconnect();
        // A task after the frame's callbacks: the frame is drawn.
        setTimeout(() => finish(performance.now() - start), 0);
      } else if (performance.now() - start > 10000) {
        results.disconnect();
        finish(null);
      } else {
        requestAnimationFrame(check);
      }
    };
    addEventListener(kind, () => {
      start = performance.now();
      requestAnimationFrame(check);
    }, { capture: true, once: true });
    window.benchTimer = 'armed';
  });
}

// Arms the timer in the page, runs act() from outside once it is armed, and
// returns the time measured.
async function timed(tab, kind, name, act) {
  await tab.evaluate(() => { window.benchTimer = null; });
  const measured = tab.evaluate((kind, name) => window.benchArmed(kind, name), kind, name);
  await tab.waitForFunction(() => window.benchTimer === 'armed', { polling: 10 });
  await act();
  return await measured;
}

async function oneRun() {
  const context = await startBrowser(puppeteer, chromium);
  try {
    const { page: tab, faults } = await guardedPage(context.browser, url);
    await tab.setViewport({ width: 1100, height: 820 });
    await tab.evaluateOnNewDocument(timers);
    const started = process.hrtime.bigint();
    await tab.goto(url, { waitUntil: 'load', timeout: 120000 });
    await tab.waitForFunction(() => document.documentElement.dataset.ready === 'yes',
      { timeout: 120000, polling: 50 });
    const wall = Number(process.hrtime.bigint() - started) / 1e6;
    const ready = await tab.evaluate(() => window.benchTimes.ready);

    // Each key typed, to its results shown.
    await tab.focus('#search');
    const keyTimes = [];
    for (const key of keys) keyTimes.push(await timed(tab, 'keydown', null, () => tab.keyboard.press(key)));

    // A click on the search's result kmalloc (the first function view),
    // then on the most-called name of the start view.
    await tab.$eval('#search', (input) => { input.value = ''; });
    // On a located list kmalloc may stand as "kmalloc (FILE)" among others.
    const isKmalloc = () => /^kmalloc( \(.*\))?$/.test(document.querySelector('#results a')?.textContent ?? '');
    await tab.type('#search', 'kmalloc');
    await tab.waitForFunction(isKmalloc);
    const kmalloc = await tab.$eval('#results a', (a) => a.textContent);
    const clickSearch = await timed(tab, 'click', kmalloc, () => tab.click('#results a'));
    const callers = await tab.$eval('#callers-count', (span) => span.textContent);
    // Back to the start view, the search emptied (its results would lie
    // over the start view).
    await tab.goBack();
    await tab.waitForFunction(() => !document.getElementById('start').hidden);
    await tab.focus('#search');
    await tab.keyboard.press('Escape');
    await tab.waitForFunction(() => !document.getElementById('results').firstChild);
    const top = await tab.$eval('#most-called a', (a) => a.textContent);
    const clickTop = await timed(tab, 'click', top, () => tab.click('#most-called a'));
    const topCallers = await tab.$eval('#callers-count', (span) => span.textContent);

    // kmalloc again, now that the function view has been shown once.
    await tab.type('#search', 'kmalloc');
    await tab.waitForFunction(isKmalloc);
    const clickAgain = await timed(tab, 'click', kmalloc, () => tab.click('#results a'));
    if (faults.length) throw new Error(faults.join('\n'));
    return { wall, ready, keyTimes, clickSearch, callers, top, clickTop, topCallers, clickAgain };
  } finally {
    await context.close();
  }
}


const runs = [];
for (let i = 0; i < Number(options.runs); i++) {
  const run = await oneRun();
  log(`run ${i + 1}: ready ${ms(run.ready)} (wall ${ms(run.wall)}), keys ${run.keyTimes.map(ms).join(' ')}, ` +
    `click kmalloc ${ms(run.clickSearch)}, click ${run.top} ${ms(run.clickTop)}, ` +
    `kmalloc again ${ms(run.clickAgain)}`);
  runs.push(run);
}
rmSync(page, { force: true });

const ready = median(runs.map((run) => run.ready));
const wall = median(runs.map((run) => run.wall));
const perKey = [...keys].map((key, i) => median(runs.map((run) => run.keyTimes[i])));
const worstKey = Math.max(...perKey);
const clickSearch = median(runs.map((run) => run.clickSearch));
const clickTop = median(runs.map((run) => run.clickTop));
const clickAgain = median(runs.map((run) => run.clickAgain));
const chromiumVersion = execFileSync(chromium, ['--version'], { encoding: 'utf8' }).trim();
const verdict = (value, target) => value <= target ? 'holds' : 'missed';
const lines = [
  heading,
  '',
  `The page for the kernel's call list (${(listBytes / 1e6).toFixed(1)} MB, written by \`callview\` into ` +
  `${(pageBytes / 1e6).toFixed(1)} MB, ${(100 * pageBytes / listBytes).toFixed(0)}% of the list) in headless ` +
  `${chromiumVersion} from \`file://\`, driven by puppeteer-core (\`node bench/callview_browser.mjs\`); ` +
  `medians of ${runs.length} runs, each in a fresh browser. Times are taken in the page, from navigation ` +
  'start or from the keydown or click event to the first frame that shows the result.',
  '',
  '| What | Median | Target | |',
  '|---|---:|---:|---|',
  `| load to \`data-ready\` (start view shown) | ${ms(ready)} | ${ms(targets.ready)} | ${verdict(ready, targets.ready)} |`,
  `| the same, from puppeteer's \`goto\` to seeing the flag | ${ms(wall)} | | |`,
  ...[...keys].map((key, i) => `| search keystroke ${i + 1}: \`${keys.slice(0, i + 1)}\` | ${ms(perKey[i])} | ` +
    `${ms(targets.key)} | ${verdict(perKey[i], targets.key)} |`),
  `| click on the result \`kmalloc\` (${runs[0].callers} callers), the first function view | ${ms(clickSearch)} | ` +
    `${ms(targets.click)} | ${verdict(clickSearch, targets.click)} |`,
  `| click on the most-called \`${runs[0].top}\` (${runs[0].topCallers} callers) | ${ms(clickTop)} | ` +
    `${ms(targets.click)} | ${verdict(clickTop, targets.click)} |`,
  `| click on \`kmalloc\` again, from a search in that view | ${ms(clickAgain)} | ${ms(targets.click)} | ` +
    `${verdict(clickAgain, targets.click)} |`,
  '',
  `Slowest keystroke (median): ${ms(worstKey)}.`,
  '',
];
const section = lines.join('\n');
writeSection(options.out, heading, section);
log(`wrote the section "${heading.slice(3)}" of ${options.out}`);
process.stdout.write(section);
