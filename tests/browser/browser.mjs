// What the browser test and the browser benchmark share: finding Chromium and
// puppeteer-core, starting the browser with a fresh profile, and a page that
// records every dialog, script error, console error and request for
// anything but the page's own file.
import { spawnSync } from 'node:child_process';
import { accessSync, constants, copyFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync,
  writeFileSync }
  from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));

// The status that CTest takes for "skipped" (SKIP_RETURN_CODE).
export const kSkipped = 77;

// CALLTOOLS_CHROMIUM when set, else the first of the usual names on PATH;
// null when there is none.
export function findChromium() {
  const chosen = process.env.CALLTOOLS_CHROMIUM;
  if (chosen) return chosen;
  for (const name of ['chromium', 'chromium-browser']) {
    for (const dir of (process.env.PATH || '').split(delimiter)) {
      if (!dir) continue;
      const path = join(dir, name);
      try {
        accessSync(path, constants.X_OK);
        return path;
      } catch {
        // not here
      }
    }
  }
  return null;
}

// puppeteer-core at the version of this folder's lockfile, installed by
// `npm ci` into FOLDER/node_modules when it is not there yet (or the lockfile
// changed). Returns null when there is no npm to install it with.
export async function puppeteerIn(folder) {
  const lockfile = join(here, 'package-lock.json');
  const installedLock = join(folder, 'package-lock.json');
  const installed = existsSync(join(folder, 'node_modules', 'puppeteer-core', 'package.json')) &&
    existsSync(installedLock) && readFileSync(installedLock).equals(readFileSync(lockfile));
  if (!installed) {
    mkdirSync(folder, { recursive: true });
    copyFileSync(join(here, 'package.json'), join(folder, 'package.json'));
    copyFileSync(lockfile, installedLock);
    const npm = spawnSync('npm', ['ci', '--ignore-scripts', '--no-audit', '--no-fund'],
      { cwd: folder, stdio: ['ignore', 'inherit', 'inherit'] });
    if (npm.error?.code === 'ENOENT') return null;
    if (npm.status !== 0) throw new Error(`npm ci in ${folder} failed (status ${npm.status})`);
  }
  const require = createRequire(join(folder, 'package.json'));
  const module = await import(pathToFileURL(require.resolve('puppeteer-core')).href);
  return module.default ?? module;
}

// For a benchmark: Chromium and puppeteer-core (installed into
// BUILD/browser as the browser test has it), and BUILD/WORK made; where
// either is missing, says so through LOG and ends the process with
// status 0, the results left alone.
export async function benchSetup(log, build, work) {
  const chromium = findChromium();
  if (!chromium) {
    log('no Chromium (chromium on PATH or CALLTOOLS_CHROMIUM): skipped');
    process.exit(0);
  }
  mkdirSync(join(build, work), { recursive: true });
  const puppeteer = await puppeteerIn(join(build, 'browser'));
  if (!puppeteer) {
    log('no npm to install puppeteer-core with: skipped');
    process.exit(0);
  }
  return { chromium, puppeteer, work: join(build, work) };
}

// Starts headless Chromium with a profile of its own, removed by close().
export async function startBrowser(puppeteer, executablePath) {
  const profile = mkdtempSync(join(tmpdir(), 'callview-chromium-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--hide-scrollbars', '--mute-audio', `--user-data-dir=${profile}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  let browser;
  try {
    browser = await puppeteer.launch({ executablePath, headless: false, pipe: true, args,
      protocolTimeout: 120000 });
  } catch (error) {
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  return {
    browser,
    async close() {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// A new page that lets through nothing but requests for FILE (a file://
// URL, any hash) and data: URLs, and collects in `faults` every dialog
// (dismissed), uncaught error, console error and refused request.
export async function guardedPage(browser, file) {
  const page = await browser.newPage();
  const faults = [];
  page.on('dialog', async (dialog) => {
    faults.push(`dialog (${dialog.type()}): ${dialog.message()}`);
    await dialog.dismiss().catch(() => {});
  });
  page.on('pageerror', (error) => faults.push(`page error: ${error.message ?? error}`));
  page.on('console', (message) => {
    if (message.type() === 'error') faults.push(`console error: ${message.text()}`);
  });
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if (url.split('#')[0] === file || url.startsWith('data:')) {
      request.continue();
    } else {
      faults.push(`request: ${url}`);
      request.abort();
    }
  });
  return { page, faults };
}

// The median of times; a time that never came (null) counts as the slowest.
export function median(values) {
  const sorted = values.map((v) => v ?? Infinity).sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

export const ms = (value) => value === null || value === Infinity ? 'not within 10 s' : `${Math.round(value)} ms`;

// Puts SECTION (beginning with HEADING, a "## " line) into the results
// file FILE in place of the section of that heading, or at its end.
export function writeSection(file, heading, section) {
  let text = existsSync(file) ? readFileSync(file, 'utf8') : '# Benchmark results\n';
  const all = text.split('\n');
  const start = all.indexOf(heading);
  if (start >= 0) {
    let end = all.findIndex((line, i) => i > start && line.startsWith('## '));
    if (end < 0) end = all.length;
    text = [...all.slice(0, start), ...section.split('\n'), ...all.slice(end)].join('\n');
  } else {
    text = text.replace(/\n*$/, '\n\n') + section;
  }
  writeFileSync(file, text.replace(/\n*$/, '\n'));
}
