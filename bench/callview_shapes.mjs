// callview's page on lists of a shape that once froze it, in headless
// Chromium: the paths along a chain of 20,000 functions, the path search
// that stops at its budget, and the view of a name that 300,000 files
// define. Each time runs from setting the address in the page to the first
// frame drawn that shows the view; medians over fresh browsers. With
// --against OTHER (a build folder) each run measures OTHER's page too, the
// two alternating, and the table gets its column. Writes the section
// "callview's page on hostile shapes" of bench/RESULTS.md (or the file
// given), leaving the rest as it is.
//
//   node bench/callview_shapes.mjs [--build BUILD] [--against OTHER [--against-name TEXT]] [--runs N] [--out FILE]
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { benchSetup, guardedPage, median, ms, startBrowser, writeSection }
  from '../tests/browser/browser.mjs';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { values: options } = parseArgs({
  options: {
    build: { type: 'string', default: join(root, 'build') },
    against: { type: 'string' },
    'against-name': { type: 'string', default: 'against' },
    runs: { type: 'string', default: '5' },
    out: { type: 'string', default: join(root, 'bench', 'RESULTS.md') },
  },
});
const heading = "## callview's page on hostile shapes";

function log(text) {
  process.stderr.write(`callview_shapes: ${text}\n`);
}

const build = resolve(options.build);
const { chromium, puppeteer, work } = await benchSetup(log, build, 'bench-shapes');

// ---- The lists ----

const name = (i) => 'f' + String(i).padStart(5, '0');
function chainList(length, deadEnds) {
  const lines = ['#calltools located call list 1', '*chain.c'];
  if (deadEnds) {
    lines.push('hub 1');
    for (let i = 0; i < deadEnds; i++) lines.push(`\tend${i} 2`);
  }
  for (let i = 0; i < length; i++) {
    lines.push(`${name(i)} ${i + 3}`);
    if (deadEnds) lines.push(`\thub ${i + 3}`);
    if (i + 1 < length) lines.push(`\t${name(i + 1)} ${i + 3}`);
  }
  return lines.join('\n') + '\n';
}
function manyFilesList(files) {
  const lines = [];
  for (let i = 0; i < files; i++) lines.push(`*d${i}.c`, 'f');
  return lines.join('\n') + '\n';
}
const shapes = [
  { what: 'the paths along a chain of 20,000 functions (`#f00000->f19999`)', list: chainList(20000, 0),
    address: '#f00000->f19999', shown: 'paths' },
  { what: 'a chain of 2,000 functions each calling a hub of 3,000 dead ends: the search stops at its budget',
    list: chainList(2000, 3000), address: '#f00000->f01999', shown: 'paths' },
  { what: 'a name defined in 300,000 files (plain list)', list: manyFilesList(300000), address: '#f',
    shown: 'function' },
];
const builds = [build, ...(options.against ? [resolve(options.against)] : [])];
shapes.forEach((shape, i) => {
  const listFile = join(work, `shape${i}.lst`);
  writeFileSync(listFile, shape.list);
  shape.bytes = Buffer.byteLength(shape.list);
  shape.pages = builds.map((folder, b) => {
    const page = join(work, `shape${i}-${b}.html`);
    writeFileSync(page, execFileSync(join(folder, 'bin', 'callview'), [listFile], { maxBuffer: 1 << 30 }));
    return pathToFileURL(page).href;
  });
});

// ---- Timing ----

// In the page: sets the address and resolves with the time to the first
// frame drawn after the section SHOWN ("paths" or "function") is shown.
function timeView(address, shown) {
  return new Promise((finish) => {
    let start = null;
    const check = () => {
      if (!document.getElementById(shown).hidden) setTimeout(() => finish(performance.now() - start), 0);
      else if (performance.now() - start > 60000) finish(null);
      else requestAnimationFrame(check);
    };
    addEventListener('hashchange', () => requestAnimationFrame(check), { once: true });
    start = performance.now();
    location.hash = address;
  });
}

async function timedOnce(context, url, shape) {
  const { page, faults } = await guardedPage(context.browser, url);
  await page.setViewport({ width: 1100, height: 820 });
  await page.goto(url, { waitUntil: 'load', timeout: 120000 });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'yes', { timeout: 120000 });
  const time = await page.evaluate(timeView, shape.address, shape.shown);
  if (faults.length) throw new Error(faults.join('\n'));
  await page.close();
  return time;
}

const times = shapes.map(() => builds.map(() => []));
for (let run = 0; run < Number(options.runs); run++) {
  const context = await startBrowser(puppeteer, chromium);
  try {
    for (const [s, shape] of shapes.entries()) {
      // The builds alternate, each run starting with the other one.
      const order = builds.map((_, b) => b);
      if (run % 2) order.reverse();
      for (const b of order) times[s][b].push(await timedOnce(context, shape.pages[b], shape));
    }
  } finally {
    await context.close();
  }
  log(`run ${run + 1}: ${shapes.map((_, s) => times[s].map((t) => ms(t.at(-1))).join(' / ')).join(', ')}`);
}

const chromiumVersion = execFileSync(chromium, ['--version'], { encoding: 'utf8' }).trim();
const lines = [
  heading,
  '',
  `Generated lists (\`node bench/callview_shapes.mjs${options.against ? ' --against OTHER' : ''}\`) in headless ` +
  `${chromiumVersion} from \`file://\`; medians of ${options.runs} runs, each in a fresh browser` +
  `${options.against ? ', the two builds alternating' : ''}. A time runs from setting the address in the page ` +
  'to the first frame drawn that shows the view.',
  '',
  `| What | List | ${builds.length > 1 ? `This build | ${options['against-name']} |` : 'Median |'}`,
  `|---|---:|${builds.map(() => '---:').join('|')}|`,
  ...shapes.map((shape, s) => `| ${shape.what} | ${(shape.bytes / 1e6).toFixed(2)} MB | ` +
    `${times[s].map((values) => ms(median(values))).join(' | ')} |`),
  '',
];
const section = lines.join('\n');
writeSection(options.out, heading, section);
log(`wrote the section "${heading.slice(3)}" of ${options.out}`);
process.stdout.write(section);
