// callview's code browser over the Linux 6.1 kernel/ folder with its
// sources in the page: the page's size against the sources and the list,
// the time to write it against gzip -6 of the same files, and in headless
// Chromium the time to data-ready, from a click to a function view with its
// source shown, and from a path query to its paths; medians over fresh
// browsers. Writes the section "callview as a code browser" of
// bench/RESULTS.md (or the file given), leaving the rest as it is.
//
//   node bench/callview_sources.mjs [--build BUILD] [--runs N] [--out FILE]
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { homedir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { findChromium, guardedPage, median, ms, puppeteerIn, startBrowser, writeSection }
  from '../tests/browser/browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const cache = process.env.CALLTOOLS_BENCH_CACHE ??
  join(process.env.XDG_CACHE_HOME ?? join(homedir(), '.cache'), 'calltools-bench');
const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: join(root, 'build') },
    runs: { type: 'string', default: '5' },
    out: { type: 'string', default: join(root, 'bench', 'RESULTS.md') },
    from: { type: 'string', default: 'do_exit' },
    to: { type: 'string', default: 'schedule' },
  },
});
const heading = '## callview as a code browser';
const targets = { ratio: 0.35, ready: 2000, view: 150, paths: 200, write: 2 };
const log = (text) => process.stderr.write(`callview_sources: ${text}\n`);

const linux = join(cache, 'linux-source-6.1', 'linux');
const chromium = findChromium();
if (!existsSync(join(linux, 'kernel'))) {
  log(`no kernel sources at ${linux}: skipped`);
  process.exit(0);
}
if (!chromium) {
  log('no Chromium: skipped');
  process.exit(0);
}
const build = resolve(options.build);
const bin = join(build, 'bin');
const work = join(build, 'bench-browser');
mkdirSync(work, { recursive: true });
const puppeteer = await puppeteerIn(join(build, 'browser'));
const runs = Number(options.runs);

// The located list of kernel/, written where callscan runs, so that the
// page finds the sources there.
const list = join(work, 'kernel-folder.nlist');
writeFileSync(list, execFileSync(join(bin, 'callscan'), ['-m', '-n', '-R', 'kernel'], { cwd: linux, maxBuffer: 1 << 30 }));
const files = readFileSync(list, 'utf8').split('\n').filter((line) => line.startsWith('*')).map((line) => line.slice(1));
const sourceBytes = files.reduce((sum, path) => sum + statSync(join(linux, path)).size, 0);
const listBytes = statSync(list).size;

// A run's wall time; the status it must end with (callview ends with 1
// when it is told a folder without the sources).
const seconds = (command, args, status = 0) => {
  const started = process.hrtime.bigint();
  const done = spawnSync(command, args, { cwd: linux, stdio: ['ignore', 'ignore', 'ignore'] });
  if (done.status !== status) throw new Error(`${command} ended with ${done.status}`);
  return Number(process.hrtime.bigint() - started) / 1e9;
};

// Write times, callview and gzip -6 alternating.
const write = [], gzip = [], bare = [];
for (let i = 0; i < runs; i++) {
  write.push(seconds(join(bin, 'callview'), [list]));
  gzip.push(seconds('gzip', ['-6', '-c', ...files]));
  bare.push(seconds(join(bin, 'callview'), ['-S', '/nonexistent', list], 1));
}
const page = join(work, 'kernel-folder.html');
{
  const written = spawnSync(join(bin, 'callview'), [list], { cwd: linux, maxBuffer: 1 << 30 });
  if (written.status !== 0 || written.stderr.length) throw new Error(`callview: ${written.stderr}`);
  writeFileSync(page, written.stdout);
}
const pageBytes = statSync(page).size;
const url = pathToFileURL(page).href;

// From the next click on the page to the first frame drawn after done()
// holds, in the page's own clock.
function timers() {
  window.benchReady = null;
  new MutationObserver(() => {
    if (window.benchReady === null && document.documentElement?.dataset.ready === 'yes') window.benchReady = performance.now();
  }).observe(document, { attributes: true, attributeFilter: ['data-ready'], subtree: true });
  const $ = (id) => document.getElementById(id);
  const shown = {
    view: (name) => !$('function').hidden && $('name').textContent === name && $('source').dataset.ready === 'yes' &&
      document.querySelector('#source .line') !== null,
    paths: () => !$('paths').hidden && $('paths-summary').textContent !== '',
  };
  window.benchClick = (kind, name) => new Promise((finish) => {
    addEventListener('click', () => {
      const start = performance.now();
      const check = () => {
        if (shown[kind](name)) setTimeout(() => finish(performance.now() - start), 0);
        else if (performance.now() - start > 10000) finish(null);
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }, { capture: true, once: true });
    window.benchArmed = true;
  });
}
async function clicked(tab, selector, kind, name) {
  await tab.evaluate(() => { window.benchArmed = false; });
  const measured = tab.evaluate((kind, name) => window.benchClick(kind, name), kind, name ?? null);
  await tab.waitForFunction(() => window.benchArmed, { polling: 10 });
  await tab.click(selector);
  return await measured;
}

async function oneRun() {
  const context = await startBrowser(puppeteer, chromium);
  try {
    const { page: tab, faults } = await guardedPage(context.browser, url);
    await tab.setViewport({ width: 1200, height: 900 });
    await tab.evaluateOnNewDocument(timers);
    await tab.goto(url, { waitUntil: 'load', timeout: 120000 });
    await tab.waitForFunction(() => document.documentElement.dataset.ready === 'yes', { timeout: 120000 });
    const ready = await tab.evaluate(() => window.benchReady);
    const entry = await tab.$eval('#entry-points a', (a) => a.textContent);
    const view = await clicked(tab, '#entry-points a', 'view', entry);
    await tab.evaluate((name) => { location.hash = '#' + encodeURI(name); }, options.from);
    await tab.waitForFunction((name) => document.getElementById('name').textContent === name, {}, options.from);
    await tab.type('#path-to', options.to);
    const paths = await clicked(tab, '#path-form button', 'paths');
    const found = await tab.$$eval('#path-list li', (items) => items.map((li) => li.textContent));
    if (faults.length) throw new Error(faults.join('\n'));
    return { ready, entry, view, paths, found };
  } finally {
    await context.close();
  }
}

const measured = [];
for (let i = 0; i < runs; i++) {
  const run = await oneRun();
  log(`run ${i + 1}: ready ${Math.round(run.ready)} ms, ${run.entry} with its source ${Math.round(run.view)} ms, ` +
    `paths ${Math.round(run.paths)} ms (${run.found.length})`);
  measured.push(run);
}
rmSync(page, { force: true });

const verdict = (value, target) => value <= target ? 'holds' : 'missed';
const ratio = pageBytes / (sourceBytes + listBytes);
const writeRatio = median(write) / median(gzip);
const ready = median(measured.map((run) => run.ready));
const view = median(measured.map((run) => run.view));
const paths = median(measured.map((run) => run.paths));
const chromiumVersion = execFileSync(chromium, ['--version'], { encoding: 'utf8' }).trim();
const section = [
  heading,
  '',
  `The Linux 6.1 \`kernel/\` folder: ${files.length} files, ${(sourceBytes / 1e6).toFixed(2)} MB of sources; its ` +
  `located list (\`callscan -m -n -R kernel\`) ${(listBytes / 1e6).toFixed(2)} MB; the page with the sources ` +
  `${(pageBytes / 1e6).toFixed(2)} MB. Written by \`node bench/callview_sources.mjs\` in headless ${chromiumVersion} ` +
  `from \`file://\`; medians of ${runs} runs, each in a fresh browser; times taken in the page from the click to ` +
  'the first frame drawn that shows the result. Write times are wall times of the whole run to /dev/null, ' +
  'callview and `gzip -6 -c` of the same files alternating.',
  '',
  '| What | Median | Target | |',
  '|---|---:|---:|---|',
  `| page / (sources + list) | ${ratio.toFixed(3)} | ${targets.ratio} | ${verdict(ratio, targets.ratio)} |`,
  `| write time with sources / \`gzip -6\` (${median(write).toFixed(3)} s / ${median(gzip).toFixed(3)} s) | ` +
    `${writeRatio.toFixed(2)} | ${targets.write} | ${verdict(writeRatio, targets.write)} |`,
  `| write time without sources | ${median(bare).toFixed(3)} s | | |`,
  `| load to \`data-ready\` | ${ms(ready)} | ${ms(targets.ready)} | ${verdict(ready, targets.ready)} |`,
  `| click on the first entry point (\`${measured[0].entry}\`) to its view with its source | ${ms(view)} | ` +
    `${ms(targets.view)} | ${verdict(view, targets.view)} |`,
  `| paths \`${options.from}\` to \`${options.to}\` (${measured[0].found.length} found, the shortest of ` +
    `${measured[0].found[0]?.split(' \u2192 ').length - 1} calls) | ${ms(paths)} | ${ms(targets.paths)} | ` +
    `${verdict(paths, targets.paths)} |`,
  '',
].join('\n');
writeSection(options.out, heading, section);
process.stdout.write(section);
