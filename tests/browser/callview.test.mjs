// Drives callview's page in headless Chromium: the bundled example's views,
// search and history, and a screenshot; a call list of hostile names; lists
// longer than the page shows at first.
//
//   node callview.test.mjs --bin BUILD/bin --source SOURCE --work FOLDER
//
// FOLDER gets the pages, the screenshot and puppeteer-core (`npm ci` from
// this folder's lockfile, the first time). Every expected list is computed
// here from the call list (and checked against calledby's report), never
// copied by hand. Any dialog, script error, console error or
// request for anything but the page's own file fails the case. Exits with
// 77 (skipped) when there is no Chromium or no npm to install puppeteer-core.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { pathToFileURL } from 'node:url';

import { findChromium, guardedPage, kSkipped, puppeteerIn, startBrowser } from './browser.mjs';

const { values: options } = parseArgs({
  options: { bin: { type: 'string' }, source: { type: 'string' }, work: { type: 'string' } },
});
for (const name of ['bin', 'source', 'work']) {
  if (!options[name]) {
    console.error(`usage: node callview.test.mjs --bin DIR --source DIR --work DIR (no --${name})`);
    process.exit(2);
  }
}
const bin = resolve(options.bin);
const source = resolve(options.source);
const work = resolve(options.work);
mkdirSync(work, { recursive: true });

// ---- The model: what the page must show, from the call list's bytes ----

// Lines of a call list as the readers take them: a carriage return is
// dropped wherever it stands, 0x1A ends the input, a last line without a
// line feed still counts, and a line longer than PIECE bytes is taken in
// pieces of PIECE bytes, each a line of its own.
function callListLines(bytes, piece = 511) {
  const lines = [];
  let line = [];
  for (const byte of bytes) {
    if (byte === 0x1a) break;
    if (byte === 0x0d) continue;
    if (byte === 0x0a) {
      lines.push(Buffer.from(line));
      line = [];
    } else {
      if (line.length === piece) {
        lines.push(Buffer.from(line));
        line = [];
      }
      line.push(byte);
    }
  }
  if (line.length) lines.push(Buffer.from(line));
  return lines;
}

const byteOrder = (a, b) => Buffer.compare(a.bytes, b.bytes);

// The most items that the start view's roots and a function's lists show
// at first.
const kRootLimit = 500;
const kListLimit = 100;
// The most files that a function's view lists at first.
const kFileLimit = 5;

// A-Z as a-z, every other character as itself.
const foldAscii = (text) => text.replace(/[A-Z]/g, (letter) => letter.toLowerCase());

// The name as the page shows it: valid UTF-8 as itself, every other byte as
// \xHH (upper-case hex digits).
function displayText(bytes) {
  let text = '';
  let at = 0;
  while (at < bytes.length) {
    const length = utf8SequenceAt(bytes, at);
    if (length) {
      text += bytes.subarray(at, at + length).toString('utf8');
      at += length;
    } else {
      text += '\\x' + bytes[at].toString(16).toUpperCase().padStart(2, '0');
      at += 1;
    }
  }
  return text;
}

// The length of the well-formed UTF-8 sequence that starts at AT (no
// overlong forms, no surrogates, nothing past U+10FFFF), or 0.
function utf8SequenceAt(bytes, at) {
  const first = bytes[at];
  if (first < 0x80) return 1;
  let length;
  let low = 0x80;
  let high = 0xbf;
  if (first >= 0xc2 && first <= 0xdf) length = 2;
  else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    if (first === 0xe0) low = 0xa0;
    if (first === 0xed) high = 0x9f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    if (first === 0xf0) low = 0x90;
    if (first === 0xf4) high = 0x8f;
  } else return 0;
  if (at + length > bytes.length) return 0;
  for (let i = 1; i < length; i++) {
    const byte = bytes[at + i];
    const [min, max] = i === 1 ? [low, high] : [0x80, 0xbf];
    if (byte < min || byte > max) return 0;
  }
  return length;
}

// The call graph as the page must present it: a caller is the definition
// line last before a call line, across file lines; files are those whose
// sections hold a definition line of the name.
function modelOf(listBytes, notes = new Map()) {
  const names = new Map();
  const entry = (bytes) => {
    const key = bytes.toString('latin1');
    let name = names.get(key);
    if (!name) {
      name = { key, bytes, text: displayText(bytes), defined: false, files: new Map(),
        callers: new Map(), callees: new Map(), calls: 0 };
      names.set(key, name);
    }
    return name;
  };
  let file = null;
  let caller = null;
  const files = new Set();
  for (const line of callListLines(listBytes)) {
    if (line[0] === 0x2a) {
      file = line.subarray(1);
      files.add(file.toString('latin1'));
    } else if (line[0] === 0x09) {
      const callee = entry(line.subarray(1));
      if (!caller) continue;
      caller.callees.set(callee.key, (caller.callees.get(callee.key) ?? 0) + 1);
      callee.callers.set(caller.key, (callee.callers.get(caller.key) ?? 0) + 1);
      callee.calls += 1;
    } else {
      caller = entry(line);
      caller.defined = true;
      if (file) caller.files.set(file.toString('latin1'), file);
    }
  }
  const all = [...names.values()].sort(byteOrder);
  // Names that show the same share an address, which opens one of them.
  const byText = new Map();
  for (const name of all) byText.set(name.text, [...(byText.get(name.text) ?? []), name]);
  const item = (name, count, self) => ({ text: name.text, href: '#' + encodeURIComponent(name.text),
    count: count === undefined ? null : String(count),
    library: !name.defined, recursive: name === self });
  const edgeList = (self, edges, shown) => [...edges].map(([key, count]) => [names.get(key), count])
    .sort(([a], [b]) => byteOrder(a, b)).slice(0, shown).map(([name, count]) => item(name, count, self));
  const roots = all.filter((name) => name.defined && name.callers.size === 0).map((name) => name.text);
  return {
    names: all,
    // The names that show as each text.
    texts: byText,
    // The one name that shows as TEXT.
    name(text) {
      assert.equal(byText.get(text)?.length, 1, `one name shows as ${text}`);
      return byText.get(text)[0];
    },
    // The start view: its summary's numbers (names, defined names, caller
    // and callee pairs, files), at most 500 roots and the 50 most called.
    start: {
      start: true,
      summary: [all.length, all.filter((name) => name.defined).length,
        all.reduce((pairs, name) => pairs + name.callees.size, 0), files.size],
      roots: roots.slice(0, kRootLimit).map((text) => ({ text, href: '#' + encodeURIComponent(text) })),
      rootCount: String(roots.length),
      mostCalled: all.filter((name) => name.calls > 0)
        .sort((a, b) => b.calls - a.calls || byteOrder(a, b)).slice(0, 50).map((name) => item(name, name.calls)),
    },
    // A function's view; SHOWN items a list at most (100 until the user
    // asks for all), FILES_SHOWN files (5 until the user asks for all).
    view(name, shown = kListLimit, filesShown = kFileLimit) {
      const files = [...name.files.values()].sort(Buffer.compare).map(displayText);
      return {
        start: false,
        name: name.text,
        files: files.slice(0, filesShown),
        filesMore: files.length > filesShown ? `show all ${files.length}` : '',
        note: notes.get(name.text) ?? '',
        callers: edgeList(name, name.callers, shown),
        callerCount: String(name.callers.size),
        callees: edgeList(name, name.callees, shown),
        calleeCount: String(name.callees.size),
      };
    },
    // What the search box lists for QUERY: exact, then prefix, then
    // substring matches, ASCII letters taken in either case, each rank in
    // byte order, the first 50.
    search(query) {
      if (!query) return [];
      const folded = foldAscii(query);
      const key = (name) => foldAscii(name.text);
      const rank = (name) => key(name) === folded ? 0 : key(name).startsWith(folded) ? 1 : 2;
      return all.filter((name) => key(name).includes(folded))
        .sort((a, b) => rank(a) - rank(b) || byteOrder(a, b)).slice(0, 50).map((name) => name.text);
    },
  };
}

// calledby's report as a map from each called name to its callers (the
// model's keys: the bytes as latin1).
function calledbyReport(bytes) {
  const report = new Map();
  let callers = null;
  for (const line of callListLines(bytes, Infinity)) {
    if (line[0] === 0x09) callers.push(line.subarray(1).toString('latin1'));
    else report.set(line.toString('latin1'), callers = []);
  }
  return report;
}

// The model's callers must be calledby's.
function sameCallersAsCalledby(model, list) {
  const report = calledbyReport(run('calledby', [], list));
  const called = model.names.filter((name) => name.callers.size > 0);
  assert.deepStrictEqual([...report.keys()], called.map((name) => name.key), 'called names against calledby');
  for (const name of called) {
    assert.deepStrictEqual([...name.callers.keys()].sort((a, b) => Buffer.compare(Buffer.from(a, 'latin1'),
      Buffer.from(b, 'latin1'))), report.get(name.key), `callers of ${name.text} against calledby`);
  }
}

// ---- Reading the page ----

// What the page shows now, in the model's terms. A located page's start
// view is only told apart ({ start: true, located: true }); a part of a
// view not drawn yet reads as null, never as an error.
function readView(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const text = (id) => $(id)?.textContent ?? null;
    const items = (list) => [...(list?.children ?? [])].map((li) => {
      const link = li.querySelector('a');
      const count = li.querySelector('.count');
      return { text: link?.textContent ?? null, href: link?.getAttribute('href') ?? null,
        count: count ? count.textContent : null,
        library: li.classList.contains('library'), recursive: li.classList.contains('recursive') };
    });
    const start = !$('start').hidden;
    if (start === !$('function').hidden) return { error: 'start and function both shown or both hidden' };
    if (start) {
      if (!$('top-count')) return { start, located: true };
      const mostCalled = items($('most-called'));
      if (text('top-count') !== String(mostCalled.length)) return { error: 'top-count is not the count shown' };
      return { start, summary: (text('summary')?.match(/[0-9]+/g) ?? []).map(Number),
        roots: items($('roots')).map(({ text, href }) => ({ text, href })),
        rootCount: text('root-count'),
        mostCalled };
    }
    return { start, name: text('name'), files: [...($('files')?.children ?? [])].map((li) => li.textContent),
      filesMore: text('files-more'),
      note: text('note'), callers: items($('callers')), callerCount: text('callers-count'),
      callees: items($('callees')), calleeCount: text('callees-count') };
  });
}

// How long a case may take at most; the waits of a case end at its
// deadline, set when the case starts.
const kCaseMilliseconds = 40000;
let caseDeadline = 0;

// Polls what() until it deep-equals WANTED, or with oneOf any item of
// WANTED (the page may draw a view over several frames), until the case's
// deadline. A read that throws (a view still being drawn) is read again.
// A failure asserts on the last value read, so that it shows the
// difference, or tells the last error when the last read threw.
async function settlesTo(what, wanted, message, { oneOf = false } = {}) {
  const choices = oneOf ? wanted : [wanted];
  const equal = (got, choice) => {
    try {
      assert.deepStrictEqual(got, choice);
      return true;
    } catch {
      return false;
    }
  };
  let read = null;  // the last value read, as { got }
  let error = null;  // what the last read threw, if it threw
  do {
    try {
      read = { got: await what() };
      error = null;
      if (choices.some((choice) => equal(read.got, choice))) return;
    } catch (thrown) {
      error = thrown;
    }
    await new Promise((done) => setTimeout(done, 30));
  } while (Date.now() < caseDeadline);
  if (error) {
    const before = read ? `; the read before it gave ${JSON.stringify(read.got)}` : '';
    throw new assert.AssertionError({ message: `${message}: the last read threw ${error.stack ?? error}${before}`,
      expected: choices[0], operator: 'settlesTo' });
  }
  assert.deepStrictEqual(read.got, choices[0], message);
}

const resultTexts = (page) =>
  page.$$eval('#results li', (items) => items.map((li) => li.querySelector('a')?.textContent ?? null));

const resultLinks = (page) =>
  page.$$eval('#results li a', (links) => links.map((a) => a.getAttribute('href')));

async function openPage(context, file, hash = '', viewport = { width: 1100, height: 820 }) {
  const url = pathToFileURL(file).href;
  const { page, faults } = await guardedPage(context.browser, url);
  context.faults.push(faults);
  await page.setViewport(viewport);
  await page.goto(url + hash, { waitUntil: 'load' });
  await page.waitForFunction(() => document.documentElement.dataset.ready === 'yes', { timeout: 20000 });
  return { page, url };
}

// Sets the address's hash in the page, as a link would.
async function goTo(page, text) {
  await page.evaluate((hash) => { location.hash = hash; }, '#' + encodeURIComponent(text));
}

// Every name's view reached through its address, against the model.
async function everyView(page, model) {
  for (const [text, names] of model.texts) {
    await goTo(page, text);
    await settlesTo(() => readView(page), names.map((name) => model.view(name)), `view of ${JSON.stringify(text)}`,
      { oneOf: true });
  }
}

// Every name of the view's lists must be a link in the drawing too.
async function drawingLinks(page, view) {
  const links = await page.$$eval('#graph a', (links) => links.map((a) => [a.textContent,
    a.getAttribute('href') ?? a.getAttributeNS('http://www.w3.org/1999/xlink', 'href')]));
  for (const item of [...view.callers, ...view.callees]) {
    assert.ok(links.some(([text, href]) => text.includes(item.text) && href === item.href),
      `the drawing of ${view.name} has no link to ${item.text}`);
  }
}

// Runs a built program in the source folder, so that file names are as a
// user in the source folder gives them.
function run(program, args, input) {
  return execFileSync(join(bin, program), args, { cwd: source, input, maxBuffer: 1 << 30 });
}

// ---- The cases ----

async function exampleCase(context) {
  const list = run('callscan', ['-m', 'examples/wordfreq.c']);
  const model = modelOf(list);
  const file = join(work, 'wordfreq.html');
  writeFileSync(file, run('callview', [], list));

  sameCallersAsCalledby(model, list);
  assert.ok(model.name('copy_text').callers.size > 0 && model.name('copy_text').callees.size > 0);

  const { page, url } = await openPage(context, file);
  const start = await readView(page);
  assert.deepStrictEqual(start, model.start, 'start view');
  assert.ok(model.start.roots.length > 0);

  await page.type('#search', 'copy');
  await settlesTo(() => resultTexts(page), model.search('copy'), 'results for "copy"');
  assert.deepStrictEqual(await resultTexts(page), ['copy_text']);
  assert.deepStrictEqual(await resultLinks(page), ['#copy_text']);
  await page.click('#results a');
  const copyText = model.view(model.name('copy_text'));
  await settlesTo(() => readView(page), copyText, 'view of copy_text after the click');
  await settlesTo(() => resultTexts(page), [], 'results closed when the view opens');
  assert.equal(await page.evaluate(() => location.hash), '#copy_text');
  await drawingLinks(page, copyText);

  // A callee's name in the drawing is a link, and back.
  const callee = copyText.callees[0];
  await page.click(`#graph a[href="${callee.href}"]`);
  await settlesTo(() => readView(page), model.view(model.name(callee.text)), `view of ${callee.text}`);
  await page.goBack();
  await settlesTo(() => readView(page), copyText, 'back to copy_text from the drawing');

  // One step further, to a caller, and back twice.
  const caller = copyText.callers[0];
  await page.click(`#callers a[href="${caller.href}"]`);
  await settlesTo(() => readView(page), model.view(model.name(caller.text)), `view of ${caller.text}`);
  await page.goBack();
  await settlesTo(() => readView(page), copyText, 'back to copy_text');
  await page.goBack();
  await settlesTo(() => readView(page), start, 'back to the start view');
  assert.equal(await page.evaluate(() => location.hash), '');
  await page.goForward();
  await settlesTo(() => readView(page), copyText, 'forward to copy_text');

  // Enter opens the first result.
  await page.$eval('#search', (input) => { input.value = ''; });
  await page.type('#search', 'READ_W');
  await settlesTo(() => resultTexts(page), ['read_word'], 'results for "READ_W"');
  await page.keyboard.press('Enter');
  await settlesTo(() => readView(page), model.view(model.name('read_word')), 'view of read_word after Enter');

  // Every name's view, and the start view for a name that is not there.
  await everyView(page, model);
  await goTo(page, 'no such name');
  await settlesTo(() => readView(page), start, 'start view for an unknown name');
  await page.close();

  // The address opens a view directly: copy_text, and add_word (callers
  // and two levels of callees) for the screenshot.
  for (const [name, picture] of [['copy_text', null], ['add_word', 'callview.png']]) {
    const direct = await openPage(context, file, '#' + name, { width: 1000, height: 400 });
    assert.deepStrictEqual(await readView(direct.page), model.view(model.name(name)),
      `${name} opened by its address`);
    if (picture) await direct.page.screenshot({ path: join(work, picture), fullPage: true });
    await direct.page.close();
  }
  return `${model.names.length} views of ${url}, screenshot ${join(work, 'callview.png')}`;
}

// Names that try every way out of the text: markup, script and comment
// ends, quotes, backslashes, entities, JavaScript's own property names,
// invalid and valid UTF-8, and long names.
const hostileNames = [
  '</script><img src=x onerror=alert(1)>', '<script>alert(2)</script>', '<!--', '-->', ']]>',
  '<![CDATA[x', '<b>bold</b>', '<svg onload=alert(3)>', '"double"', "'single'", '`tick${1}`',
  'back\\slash', 'end\\', '\\x41', '\\u0041', '&amp;', '&lt;b&gt;', 'a b', '100%', '%41', '#hash',
  'query?x=1&y=2', 'path/to', '__proto__', 'constructor', 'toString', 'hasOwnProperty', 'valueOf',
  '0', '-1', 'tab\there', 'line\u2028sep', 'caf\u00e9', '\u{1F600}', 'L'.repeat(300) + '<i>long</i>',
  'x\\x80',  // shows as the byte 0x80 after x does
].map((text) => Buffer.from(text, 'utf8')).concat([
  Buffer.from([0xff, 0xfe, 0x3c, 0x62, 0x3e]),  // bytes that are never UTF-8, then <b>
  Buffer.from([0x63, 0x61, 0x66, 0xe9]),        // latin1 é
  Buffer.from([0xc0, 0xaf, 0x2f]),              // an overlong slash
  Buffer.from([0xed, 0xa0, 0x80, 0x73]),        // a surrogate
  Buffer.from([0xe2, 0x82, 0x3c]),              // a sequence cut short by <
  Buffer.from([0xf4, 0x90, 0x80, 0x80]),        // past U+10FFFF
  Buffer.from([0x78, 0x80]),                    // a lone continuation byte
  Buffer.concat([Buffer.from('M'.repeat(250)), Buffer.from([0xe9, 0x3e])]),
]);

// The hostile names in a call list: each defines a function in one of three
// files (also hostile) and calls the next two names, the last ones calling
// themselves; every third name is only called. Then names for the search's
// ranking (exact matches in either case before prefixes that come first in
// byte order) and its limit of 50.
function hostileList() {
  const files = [Buffer.from('src/</script><b>x.c'), Buffer.from([0x64, 0xff, 0x2f, 0x22, 0x27, 0x2e, 0x63]),
    Buffer.from('a&b "c".c')];
  const nl = Buffer.from('\n');
  const tab = Buffer.from('\t');
  const parts = [];
  hostileNames.forEach((name, i) => {
    if (i % 3 === 2) return;
    parts.push(Buffer.from('*'), files[i % files.length], nl, name, nl);
    for (const step of [1, 2]) {
      const callee = hostileNames[(i + step) % hostileNames.length];
      parts.push(tab, i >= hostileNames.length - 3 && step === 2 ? name : callee, nl);
    }
    parts.push(tab, hostileNames[(i + 1) % hostileNames.length], nl);
  });
  // Lines longer than a piece of 511 bytes: markup and a UTF-8 sequence cut
  // where a piece ends, the pieces after the first taken as definitions.
  parts.push(Buffer.from('*long.c\nlong_lines\n'),
    Buffer.from('\t' + 'A'.repeat(505) + '</script><img src=x onerror=alert(5)>' + 'B'.repeat(600) + '\n'),
    Buffer.from('\t' + 'C'.repeat(509) + '\u00e9' + 'D'.repeat(20) + '\n\tlong_lines\n'));
  parts.push(Buffer.from('*rank.c\nmain\n'));
  for (const callee of ['qq', 'qqb', 'aqq', 'qqa', 'bqq', 'qq_', 'q', 'QQa', 'Qq', 'QQ']) parts.push(tab, Buffer.from(callee), nl);
  for (let i = 59; i >= 0; i--) parts.push(tab, Buffer.from('zz_' + String(i).padStart(3, '0')), nl);
  return Buffer.concat(parts);
}

// The queries: rankings, the limit of 50, markup and quotes typed in.
const hostileQueries = ['qq', 'QQ', 'q', 'zz_', 'zz_05', 'zz_007', '<', '<!', '"', "'", 'script', 'proto', '%',
  '\u00e9', '\u{1F600}'];

async function hostileCase(context) {
  const list = hostileList();
  const notes = new Map([['<b>bold</b>', '<img src=y onerror=alert(4)> & "quoted"'],
    ['toString', 'not a function'], ['main', '</script><!-- ]]>']]);
  const notesFile = join(work, 'hostile.notes');
  writeFileSync(notesFile, [...notes].map(([name, text]) => `${name}\t${text}\n`).join(''));
  const model = modelOf(list, notes);
  for (const name of hostileNames) assert.ok(model.names.some((entry) => entry.bytes.equals(name)));
  sameCallersAsCalledby(model, list);
  const lists = model.names.flatMap((name) => [...model.view(name).callers, ...model.view(name).callees]);
  assert.ok(lists.some((item) => item.recursive) && lists.some((item) => item.library), 'the list has both marks');
  assert.equal(model.texts.size, model.names.length - 1, 'one pair of names shows the same');
  const file = join(work, 'hostile.html');
  const html = run('callview', ['-e', notesFile], list);
  writeFileSync(file, html);

  const { page } = await openPage(context, file);
  const start = await readView(page);
  assert.deepStrictEqual(start, model.start, 'start view');

  // What the page's own markup holds must be all there is: as many script
  // elements as the file has openings, no event handler attribute, no image.
  const raw = html.toString('latin1').toLowerCase();
  const openings = raw.split('<script').length - 1;
  const injected = () => page.evaluate(() => ({
    scripts: document.scripts.length,
    handlers: [...document.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => a.name.startsWith('on')))
      .map((e) => e.outerHTML.slice(0, 80)),
    images: document.images.length,
  }));
  const clean = { scripts: openings, handlers: [], images: 0 };
  assert.deepStrictEqual(await injected(), clean);
  const policy = await page.$eval('meta[http-equiv="Content-Security-Policy"]', (meta) => meta.content);
  const scriptSources = /script-src ([^;]*)/.exec(policy)?.[1].trim().split(/\s+/) ?? [];
  assert.match(policy, /default-src 'none'/);
  assert.ok(scriptSources.length > 0 && scriptSources.every((source) => /^'sha256-[A-Za-z0-9+/]+=*'$/.test(source)),
    `script-src holds hashes only: ${policy}`);

  for (const query of hostileQueries) {
    await page.$eval('#search', (input) => { input.value = ''; });
    await page.focus('#search');
    await page.keyboard.sendCharacter(query);
    await settlesTo(() => resultTexts(page), model.search(query), `results for ${JSON.stringify(query)}`);
    assert.deepStrictEqual(await resultLinks(page),
      model.search(query).map((text) => '#' + encodeURIComponent(text)));
  }
  assert.equal(model.search('zz_').length, 50);

  // The arrow keys move the focus among the results (up from the first to
  // the search box); Enter follows the link in focus.
  await page.$eval('#search', (input) => { input.value = ''; });
  await page.focus('#search');
  await page.keyboard.sendCharacter('qq');
  const found = model.search('qq');
  await settlesTo(() => resultTexts(page), found, 'results for "qq"');
  const focused = () => page.evaluate(() => document.activeElement.id === 'search' ? 'search'
    : document.activeElement.getAttribute('href'));
  const steps = [['ArrowDown', 0], ['ArrowDown', 1], ['ArrowDown', 2], ['ArrowUp', 1], ['ArrowUp', 0],
    ['ArrowUp', 'search'], ['ArrowDown', 0], ['ArrowDown', 1]];
  for (const [key, wanted] of steps) {
    await page.keyboard.press(key);
    assert.equal(await focused(), wanted === 'search' ? wanted : '#' + encodeURIComponent(found[wanted]), key);
  }
  await page.keyboard.press('Enter');
  await settlesTo(() => readView(page), model.view(model.name(found[1])), 'the result in focus opened by Enter');

  await everyView(page, model);
  assert.deepStrictEqual(await injected(), clean);
  await page.close();

  // A hostile address opened directly.
  const name = model.name('</script><img src=x onerror=alert(1)>');
  const direct = await openPage(context, file, '#' + encodeURIComponent(name.text));
  assert.deepStrictEqual(await readView(direct.page), model.view(name));
  await direct.page.close();
  return `${model.names.length} hostile names`;
}

// Lists longer than the page shows at first: 1005 roots, all calling hub,
// which calls 1003 library functions; a button shows the rest of a list.
async function longListsCase(context) {
  const number = (i) => String(i).padStart(4, '0');
  const lines = ['*big.c'];
  for (let i = 1004; i >= 0; i--) lines.push(`c${number(i)}`, '\thub', ...(i === 7 ? ['\thub'] : []));
  lines.push('hub', '\thub');
  for (let i = 0; i < 1003; i++) lines.push(`\twide_${number(i)}`);
  // hub is defined in 12 files in all.
  for (let i = 0; i < 11; i++) lines.push(`*part${number(i)}.c`, 'hub');
  const list = Buffer.from(lines.join('\n') + '\n');
  const model = modelOf(list);
  const file = join(work, 'long.html');
  writeFileSync(file, run('callview', [], list));

  const { page } = await openPage(context, file);
  assert.deepStrictEqual(await readView(page), model.start, 'start view');
  assert.notEqual(await page.$eval('#roots-more', (p) => p.textContent), '', 'roots-more tells of the rest');
  const hub = model.name('hub');
  await goTo(page, 'hub');
  await settlesTo(() => readView(page), model.view(hub), 'view of hub');
  assert.ok((await page.$$('#graph a')).length <= 5 * 12, 'the drawing keeps to 12 names a column');
  for (const [list, edges] of [['callers', hub.callers], ['callees', hub.callees]]) {
    const button = `#${list}-more button`;
    assert.equal(await page.$eval(button, (b) => b.textContent), `show all ${edges.size}`);
    await page.click(button);
  }
  await settlesTo(() => readView(page), model.view(hub, Infinity), 'view of hub, every list whole');
  await page.click('#files-more button');
  await settlesTo(() => readView(page), model.view(hub, Infinity, Infinity), 'view of hub, every file too');
  assert.equal(await page.$eval('#callers-more', (p) => p.textContent), '');
  await page.close();
  return `${hub.callers.size} callers, ${hub.callees.size} callees, ${hub.files.size} files`;
}

// A located list: two static helpers of the same name in two folders, a
// call that may go to either of two infos, and places linked with -L.
async function locatedCase(context) {
  const list = Buffer.from([
    '#calltools located call list 1', '*src/a/x.c', 'main 3', '\thelper 5', '\thelper 8', '\tinfo 6',
    'helper 10 static', '*src/b/y.c', 'helper 4 static', '\tinfo 5', 'info 9', 'info 12', '*lib/z.c', 'info 2',
    '*top.c', 'start 1', '\tinfo 2', ''].join('\n'));
  const file = join(work, 'located.html');
  writeFileSync(file, run('callview', ['-L', 'https://example.org/{path}?line={line}&at={abspath}'], list));
  const { page } = await openPage(context, file);
  const view = () => page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const link = (a) => a.tagName === 'A' ? { text: a.textContent, href: a.href } : { text: a.textContent };
    const places = (element) => [...element.childNodes].filter((node) => node.nodeType === 1 || node.textContent.trim())
      .filter((node) => node.textContent !== ', ').map(link);
    const items = (list) => [...list.children].map((li) => ({ text: li.querySelector('a').textContent,
      href: li.querySelector('a').getAttribute('href'), count: li.querySelector('.count')?.textContent ?? null,
      ambiguous: li.querySelector('.ambiguous')?.textContent ?? null,
      calls: li.querySelector('.calls') ? places(li.querySelector('.calls')) : null }));
    return { name: $('name').textContent, place: places($('place')),
      files: [...$('files').children].map((li) => places(li)[0]), callers: items($('callers')),
      callees: items($('callees')) };
  });
  const link = (path, line) => ({ text: `${path}:${line}`,
    href: `https://example.org/${path}?line=${line}&at=${join(source, path)}` });

  // Both helpers stand apart with their files, and each opens by its address.
  await page.type('#search', 'helper');
  await settlesTo(() => resultTexts(page), ['helper (src/a/x.c)', 'helper (src/b/y.c)'], 'results for "helper"');
  assert.deepStrictEqual(await resultLinks(page), ['#helper%20(src/a/x.c)', '#helper%20(src/b/y.c)']);
  await page.evaluate(() => { location.hash = '#helper (src/b/y.c)'; });
  await settlesTo(view, {
    name: 'helper (src/b/y.c)', place: [link('src/b/y.c', 4)], files: [link('src/b/y.c', 4)], callers: [],
    callees: [{ text: 'info (src/b/y.c)', href: '#info%20(src/b/y.c)', count: '1', ambiguous: null, calls: null }],
  }, 'view of the helper in src/b');
  assert.equal(await page.evaluate(() => location.hash), '#helper%20(src/b/y.c)');

  // The caller's call lines, linked; the callee of an ambiguous call marked.
  await page.click('#callees a');
  await settlesTo(view, {
    name: 'info (src/b/y.c)', place: [link('src/b/y.c', 9)], files: [link('src/b/y.c', 9), link('src/b/y.c', 12)],
    callers: [
      { text: 'helper (src/b/y.c)', href: '#helper%20(src/b/y.c)', count: '1', ambiguous: null,
        calls: [link('src/b/y.c', 5)] },
      { text: 'main', href: '#main', count: '1', ambiguous: null, calls: [link('src/a/x.c', 6)] },
      { text: 'start', href: '#start', count: '1', ambiguous: '(ambiguous)', calls: [link('top.c', 2)] },
    ],
    callees: [],
  }, 'view of the info in src/b');
  await goTo(page, 'main');
  await settlesTo(view, {
    name: 'main', place: [link('src/a/x.c', 3)], files: [link('src/a/x.c', 3)], callers: [],
    callees: [
      { text: 'helper (src/a/x.c)', href: '#helper%20(src/a/x.c)', count: '2', ambiguous: null, calls: null },
      { text: 'info (src/b/y.c)', href: '#info%20(src/b/y.c)', count: '1', ambiguous: null, calls: null },
    ],
  }, 'view of main');
  await page.goBack();
  await settlesTo(async () => (await view()).name, 'info (src/b/y.c)', 'back to info');
  await goTo(page, 'helper (src/a/x.c)');
  await settlesTo(async () => (await view()).callers, [{ text: 'main', href: '#main', count: '2', ambiguous: null,
    calls: [link('src/a/x.c', 5), link('src/a/x.c', 8)] }], 'callers of the helper in src/a');
  await page.close();

  // A path can never give a link a scheme or a host of its own: with
  // "{path}:{line}" the place "javascript:1" stays text, "src/a.c:3"
  // becomes a link, and "//evil.example/x.c:4" one that names no host.
  const hostile = Buffer.from(['#calltools located call list 1', '*javascript', 'f 1', '*src/a.c', 'g 3',
    '*//evil.example/x.c', 'h 4', ''].join('\n'));
  const trap = join(work, 'located-scheme.html');
  writeFileSync(trap, run('callview', ['-L', '{path}:{line}'], hostile));
  const opened = await openPage(context, trap, '#f');
  const placeOf = () => opened.page.$eval('#place', (p) => [p.textContent, p.querySelector('a')?.href ?? null]);
  assert.deepStrictEqual(await placeOf(), ['javascript:1', null]);
  await goTo(opened.page, 'g');
  await settlesTo(placeOf, ['src/a.c:3', pathToFileURL(join(work, 'src/a.c:3')).href], 'a relative link');
  await goTo(opened.page, 'h');
  await settlesTo(placeOf, ['//evil.example/x.c:4', pathToFileURL(work).href + '///evil.example/x.c:4'],
    'a link with no host from its path');
  await opened.page.close();
  return 'places, call lines and links';
}

// ---- Sources ----

// A small tree with sources: two static helpers of one name in two files,
// two ways from main to util.c's helper, a second entry point that reaches
// less, a library call, and a file of hostile text (markup, a script end,
// a comment opening, U+2028, invalid UTF-8, a line of 10 MB).
const kBigLine = 10 << 20;
function sourceTree(root) {
  const files = {
    'app/main.c': ['#include "app.h"', '', 'static int helper(int x) { return x + 1; }', '',
      'int run(void)', '{', '  return helper(2) + parse();', '}', '', 'int main(void)', '{', '  run();',
      '  parse();', '  log_line("done");', '  return 0;', '}'].join('\n') + '\n',
    'app/util.c': ['static int helper(int x) { return x * 2; }', '', 'int parse(void) { return helper(3); }', '',
      'void log_line(const char *s) { puts(s); }'].join('\n') + '\n',
    'lib/core.c': ['int core_bottom(void) { return 0; }', 'int core_leaf(void) { return core_bottom(); }',
      'int core_step(void) { return core_leaf(); }', 'int tool_main(void) { core_step(); return parse(); }'].join('\n') + '\n',
  };
  const hostile = Buffer.concat([Buffer.from('int evil(void) { return 0; } /* '), Buffer.from([0xff, 0xc0, 0xaf]),
    Buffer.from(' */\n/* </script><img src=x onerror=alert(7)> <!-- \u2028 --> ]]> */\n'),
    Buffer.from('/* ' + 'y'.repeat(kBigLine) + ' */\n')]);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(join(root, path, '..'), { recursive: true });
    writeFileSync(join(root, path), text);
  }
  mkdirSync(join(root, 'bad'), { recursive: true });
  writeFileSync(join(root, 'bad/evil.c'), hostile);
  const texts = Object.fromEntries(Object.entries(files).map(([path, text]) => [path, text.split('\n').slice(0, -1)]));
  return { paths: [...Object.keys(files), 'bad/evil.c'], texts };
}

// What the source pane shows: its heading, and each row's number, marks,
// text and call links.
function readSource(page) {
  return page.evaluate(() => {
    const pane = document.getElementById('source');
    if (pane.hidden || pane.dataset.ready !== 'yes') return null;
    return { head: pane.querySelector('h2')?.textContent ?? null,
      message: pane.querySelector('.message')?.textContent ?? null,
      rows: [...pane.querySelectorAll('.line')].map((row) => ({ line: Number(row.dataset.line),
        definition: row.classList.contains('definition'), target: row.classList.contains('target'),
        text: row.querySelector('.text').textContent,
        calls: [...row.querySelectorAll('a.call')].map((a) => [a.textContent, a.getAttribute('href')]) })) };
  });
}

// A file that the list names outside the source folder is left out of the
// page, and its view says so; the file inside is shown.
async function leftOutCase(context) {
  const root = join(work, 'left-out');
  mkdirSync(root, { recursive: true });
  writeFileSync(join(root, 'a.c'), 'int inside(void) { return 0; }\n');
  const list = Buffer.from(['#calltools located call list 1', '*a.c', 'inside 1', '*/etc/passwd', 'outside 1', '']
    .join('\n'));
  const written = spawnSync(join(bin, 'callview'), [], { cwd: root, input: list });
  assert.equal(written.status, 1);
  assert.equal(written.stderr.toString(),
    'callview: left out /etc/passwd: not a regular file inside the source folder\n');
  const file = join(work, 'left-out.html');
  writeFileSync(file, written.stdout);
  const opened = await openPage(context, file, '#outside');
  await settlesTo(() => readSource(opened.page), { head: '/etc/passwd:1',
    message: '/etc/passwd was left out of this page: it is not a regular file inside the source folder.', rows: [] },
  'the note of the file left out');
  await goTo(opened.page, 'inside');
  await settlesTo(async () => (await readSource(opened.page))?.rows.map((row) => row.text),
    ['int inside(void) { return 0; }'], 'the file inside');
  await opened.page.close();
  return 'a file outside the folder';
}

async function sourcesCase(context) {
  const root = join(work, 'tree');
  const tree = sourceTree(root);
  const list = execFileSync(join(bin, 'callscan'), ['-m', '-n', ...tree.paths], { cwd: root });
  const file = join(work, 'sources.html');
  const written = spawnSync(join(bin, 'callview'), [], { cwd: root, input: list, maxBuffer: 1 << 30 });
  assert.equal(written.status, 0);
  assert.equal(written.stderr.toString(), '');
  writeFileSync(file, written.stdout);
  // The definitions and calls of the list, by display name as the page
  // shows them (the two helpers with their files).
  const definitions = new Map();
  let current = null;
  for (const line of list.toString().split('\n')) {
    if (line.startsWith('*')) current = line.slice(1);
    else if (line && !line.startsWith('\t') && !line.startsWith('#')) {
      const [name, number] = line.split(' ');
      definitions.set(name === 'helper' ? `helper (${current})` : name, { file: current, line: Number(number) });
    }
  }
  const addr = (name) => '#' + encodeURI(name);
  // The rows a function's pane must show: from its definition to the last
  // line with text before the next definition of its file.
  const rowsOf = (name) => {
    const { file: path, line } = definitions.get(name);
    const next = Math.min(...[...definitions.values()].filter((d) => d.file === path && d.line > line)
      .map((d) => d.line), tree.texts[path].length + 1);
    let last = next - 1;
    while (last > line && !tree.texts[path][last - 1].trim()) last--;
    const defined = new Set([...definitions.values()].filter((d) => d.file === path).map((d) => d.line));
    return { path, line, rows: Array.from({ length: last - line + 1 }, (_, i) => line + i)
      .map((n) => ({ n, text: tree.texts[path][n - 1], definition: defined.has(n) })) };
  };
  const { page } = await openPage(context, file, '#run');
  const settledSource = async (name, target, calls) => {
    const { path, line, rows } = rowsOf(name);
    await settlesTo(() => readSource(page), { head: `${path}:${line}`, message: null,
      rows: rows.map((row) => ({ line: row.n, definition: row.definition, target: row.n === target,
        text: row.text, calls: calls[row.n] ?? [] })) }, `source of ${name}`);
  };

  // run's own helper is main.c's, not util.c's.
  await settledSource('run', 0, { 7: [['helper', addr('helper (app/main.c)')], ['parse', '#parse']] });
  await page.click('#source a.call');
  await settlesTo(async () => (await readView(page)).name, 'helper (app/main.c)', 'the call in the source followed');
  await settledSource('helper (app/main.c)', 0, {});
  // The caller's entry opens the caller's source at the call's line.
  const callerLink = await page.$eval('#callers a', (a) => a.getAttribute('href'));
  assert.equal(callerLink, addr('run') + ':7');
  await page.click('#callers a');
  await settledSource('run', 7, { 7: [['helper', addr('helper (app/main.c)')], ['parse', '#parse']] });
  // parse calls util.c's helper.
  await goTo(page, 'parse');
  await settledSource('parse', 0, { 3: [['helper', addr('helper (app/util.c)')]] });

  // The paths from main to util.c's helper, shortest first, asked in the form.
  await goTo(page, 'main');
  await settlesTo(async () => (await readView(page)).name, 'main', 'view of main');
  await page.type('#path-to', 'helper (app/util.c)');
  await page.click('#path-form button');
  const pathsShown = () => page.evaluate(() => document.getElementById('paths').hidden ? null
    : [...document.querySelectorAll('#path-list li')].map((li) => [...li.querySelectorAll('a')].map((a) => a.textContent)));
  await settlesTo(pathsShown, [['main', 'parse', 'helper (app/util.c)'], ['main', 'run', 'parse', 'helper (app/util.c)']],
    'paths from main');
  assert.equal(await page.$$eval('#paths-graph a', (links) => links.length), 7, 'every step of the paths drawn');
  assert.deepStrictEqual(await page.$$eval('#path-list .steps', (spans) => spans.map((span) => span.textContent)),
    ['(2 calls)', '(3 calls)'], 'each path\'s length');
  assert.equal(await page.$eval('#paths-note', (p) => p.textContent), '', 'no search cut short');
  assert.equal(decodeURIComponent(await page.evaluate(() => location.hash)), '#main->helper (app/util.c)');
  await page.evaluate(() => { location.hash = '#' + encodeURI('core_step->main'); });
  await settlesTo(pathsShown, [], 'no path back');

  // The start view: main reaches most, tool_main less; the directories.
  await goTo(page, '');
  const entries = () => page.evaluate(() => document.getElementById('start').hidden ? null
    : [...document.querySelectorAll('#entry-points .group')].map((group) => [group.querySelector('h3').textContent,
      ...[...group.querySelectorAll('li')].map((li) => li.textContent)]));
  await settlesTo(entries, [['app/ (1)', 'main reaches 6 functions'], ['bad/ (1)', 'evil reaches 0 functions'],
    ['lib/ (1)', 'tool_main reaches 5 functions']].sort((a, b) => parseInt(b[1].split(' ')[2]) - parseInt(a[1].split(' ')[2])),
  'entry points by reach');
  assert.deepStrictEqual(await page.$$eval('#directories button', (bs) => bs.map((b) => b.dataset.directory)),
    ['', 'app', 'bad', 'lib']);

  // The filters hold across views: no library names, one directory, depth.
  const listed = (id) => page.$$eval(`#${id} > li > a`, (links) => links.map((a) => a.textContent));
  await goTo(page, 'log_line');
  await settlesTo(() => listed('callees'), ['puts'], 'log_line calls puts');
  await page.click('#hide-library');
  await settlesTo(() => listed('callees'), [], 'library functions hidden');
  await goTo(page, 'parse');
  await settlesTo(() => listed('callers'), ['main', 'run', 'tool_main'], 'callers of parse');
  await page.select('#directory', 'lib');
  await settlesTo(() => listed('callers'), ['tool_main'], 'only lib/ callers');
  await settlesTo(() => page.$$eval('#callers-tree > li > ul > li > a', (links) => links.map((a) => a.textContent)),
    ['tool_main'], 'the callers tree filtered too');
  await goTo(page, 'main');
  await settlesTo(() => listed('callees'), [], 'main calls nothing in lib/');
  await page.select('#directory', '');
  await settlesTo(() => listed('callees'), ['log_line', 'parse', 'run'], 'main with every directory, no library');
  await goTo(page, 'tool_main');
  const drawnColumns = () => page.$$eval('#graph text:not(.more)', (texts) => new Set(texts.map((t) => t.getAttribute('x'))).size);
  await settlesTo(drawnColumns, 3, 'tool_main and two levels of callees');
  await page.select('#depth', '1');
  await settlesTo(drawnColumns, 2, 'depth 1');
  await page.select('#depth', '3');
  await settlesTo(drawnColumns, 4, 'depth 3');
  await page.click('#hide-library');
  await goTo(page, 'main');

  // The callees tree opens a level at a time; recursion is not opened again.
  await settlesTo(() => page.$$eval('#callees-tree > li > ul > li > a', (links) => links.map((a) => a.textContent)),
    ['log_line', 'parse', 'run'], 'main\'s callees tree');
  await page.click('#callees-tree > li > ul > li:nth-child(3) > button');
  await settlesTo(() => page.$$eval('#callees-tree > li > ul > li:nth-child(3) > ul > li > a', (links) => links.map((a) => a.textContent)),
    ['helper (app/main.c)', 'parse'], 'run opened in the tree');

  // An unknown address says so; moving clears the search box.
  await goTo(page, 'no_such_function');
  await settlesTo(() => page.$eval('#unknown', (p) => p.textContent), 'No function named no_such_function.', 'unknown');
  assert.equal(await page.$eval('#start', (s) => s.hidden), false);
  // A name of several functions lists them.
  await goTo(page, 'helper');
  await settlesTo(() => page.$$eval('#choices li a', (links) => links.map((a) => [a.textContent, a.getAttribute('href')])),
    [['helper (app/main.c)', addr('helper (app/main.c)')], ['helper (app/util.c)', addr('helper (app/util.c)')]],
    'the helpers listed');
  assert.equal(await page.$eval('#unknown', (p) => p.textContent), '');
  await page.type('#search', 'tool');
  await settlesTo(() => resultTexts(page), ['tool_main'], 'results for "tool"');
  await page.click('#results a');
  await settlesTo(async () => (await readView(page)).name, 'tool_main', 'view of tool_main');
  assert.equal(await page.$eval('#search', (box) => box.value), '');
  assert.equal(await page.$eval('#unknown', (p) => p.textContent), '');

  // The hostile file: its text shown as text, bytes as escapes, the big
  // line cut; nothing of it becomes markup.
  await goTo(page, 'evil');
  await settlesTo(async () => (await readSource(page))?.rows.map((row) => row.text),
    ['int evil(void) { return 0; } /* \\xFF\\xC0\\xAF */', '/* </script><img src=x onerror=alert(7)> <!-- \u2028 --> ]]> */',
      '/* ' + 'y'.repeat(1997) + '\u2026 (' + (kBigLine + 6 - 2000) +
      ' more characters)'], 'the hostile source');
  assert.deepStrictEqual(await page.evaluate(() => [document.scripts.length, document.images.length,
    [...document.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => a.name.startsWith('on'))).length]),
  [written.stdout.toString('latin1').split('<script').length - 1, 0, 0]);
  await page.close();

  // With -L the source's place and every line number link out.
  const linked = join(work, 'sources-linked.html');
  writeFileSync(linked, execFileSync(join(bin, 'callview'), ['-L', 'https://example.org/{path}#L{line}'],
    { cwd: root, input: list, maxBuffer: 1 << 30 }));
  const out = await openPage(context, linked, '#parse');
  await settlesTo(() => out.page.evaluate(() => document.getElementById('source').dataset.ready === 'yes' &&
    [document.querySelector('#source h2 a')?.href, ...[...document.querySelectorAll('#source .no a')].map((a) => [a.textContent, a.href])]),
  ['https://example.org/app/util.c#L3', ['3', 'https://example.org/app/util.c#L3']], 'links out of the source');
  await out.page.close();

  // The screenshot for the README: the bundled example's add_word with
  // its source, the page written where callscan ran.
  const example = join(work, 'wordfreq-source.html');
  writeFileSync(example, run('callview', [], run('callscan', ['-m', '-n', 'examples/wordfreq.c'])));
  const shot = await openPage(context, example, '#add_word', { width: 1100, height: 640 });
  await settlesTo(async () => (await readSource(shot.page)) !== null, true, 'source shown for the screenshot');
  await shot.page.screenshot({ path: join(work, 'callview-source.png') });
  await shot.page.close();
  return `${definitions.size} functions with their sources, screenshot ${join(work, 'callview-source.png')}`;
}

// A located name defined in 3000 files, and a function with 3000
// definition lines: each opens with the first few and a button for all.
async function locatedLongListsCase(context) {
  const lines = ['#calltools located call list 1'];
  for (let i = 0; i < 3000; i++) lines.push(`*d${String(i).padStart(4, '0')}.c`, 'wide 1 static');
  lines.push('*many.c');
  for (let i = 1; i <= 3000; i++) lines.push(`many ${i}`);
  const file = join(work, 'located-long.html');
  writeFileSync(file, run('callview', [], Buffer.from(lines.join('\n') + '\n')));
  const { page } = await openPage(context, file, '#wide');
  const choices = () => page.$$eval('#choices li a', (links) => links.map((a) => a.textContent));
  assert.deepStrictEqual(await choices(), ['wide (d0000.c)', 'wide (d0001.c)', 'wide (d0002.c)', 'wide (d0003.c)',
    'wide (d0004.c)']);
  assert.equal(await page.$eval('#choices p', (p) => p.textContent), 'wide names 3000 functions:');
  await page.click('#choices button');
  await settlesTo(async () => (await choices()).length, 3000, 'every wide shown');
  await goTo(page, 'many');
  const places = () => page.$$eval('#files li', (items) => items.map((li) => li.textContent));
  await settlesTo(places, ['many.c:1', 'many.c:2', 'many.c:3', 'many.c:4', 'many.c:5'], 'the first definition lines');
  assert.equal(await page.$eval('#files-more button', (b) => b.textContent), 'show all 3000');
  await page.click('#files-more button');
  await settlesTo(async () => (await places()).length, 3000, 'every definition line');
  await page.close();
  return '3000 functions of a name, 3000 definition lines';
}

// Macros stand as macros, and a function used as a value lists who uses it.
async function macrosCase(context) {
  const root = join(work, 'macros');
  mkdirSync(root, { recursive: true });
  writeFileSync(join(root, 'm.c'), ['#include <stdio.h>', '#define SQUARE(x) (twice(x) * 2)',
    'static int twice(int x) { return x + x; }', 'static int (*hook)(int) = twice;', 'int main(void)', '{',
    '  int (*f)(int) = twice;', '  return SQUARE(3) + f(1);', '}'].join('\n') + '\n');
  const list = Buffer.from(['#calltools located call list 1', '*m.c', 'SQUARE 2 macro', '\ttwice 2', 'twice 3 static',
    'twice 4 ref', 'main 5', '\ttwice 7 ref', '\tSQUARE 8', ''].join('\n'));
  const file = join(work, 'macros.html');
  writeFileSync(file, execFileSync(join(bin, 'callview'), [], { cwd: root, input: list }));
  const { page } = await openPage(context, file, '#main');
  await settlesTo(() => page.$$eval('#callees li', (items) => items.map((li) => [li.querySelector('a').textContent,
    li.className])), [['SQUARE', 'macro']], 'the macro among the callees');
  await settlesTo(async () => (await readSource(page))?.rows.map((row) => row.calls),
    [[], [], [['twice', '#twice']], [['SQUARE', '#SQUARE']], []], 'calls and references linked in the source');
  await goTo(page, 'twice');
  await settlesTo(() => page.$$eval('#referrers li', (items) => items.map((li) => [li.querySelector('a').getAttribute('href'),
    li.querySelector('.calls').textContent])), [['#main:7', 'm.c:7']], 'who references twice');
  assert.equal(await page.$eval('#referrers-count', (span) => span.textContent), '1');
  await goTo(page, 'SQUARE');
  await settlesTo(() => page.$$eval('#referrers', (lists) => lists[0].parentNode.hidden), true, 'none for SQUARE');
  await page.close();
  return 'a macro and a reference';
}

// The paths along a chain of 20,000 functions: one path, found in a pass
// over the chain (a search from each of its functions took half a minute).
// Then a chain whose every function also calls a hub of 3,000 dead ends:
// the search for a second path stops at its budget and says so.
async function longPathsCase(context) {
  const name = (i) => 'f' + String(i).padStart(5, '0');
  const kChain = 20000;
  const chain = ['#calltools located call list 1', '*chain.c'];
  for (let i = 0; i < kChain; i++) chain.push(`${name(i)} ${i + 1}`, ...(i + 1 < kChain ? [`\t${name(i + 1)} ${i + 1}`] : []));
  const file = join(work, 'chain.html');
  writeFileSync(file, run('callview', [], Buffer.from(chain.join('\n') + '\n')));
  const pathsRead = (page) => page.evaluate(() => document.getElementById('paths').hidden ? null : {
    summary: document.getElementById('paths-summary').textContent,
    note: document.getElementById('paths-note').textContent,
    paths: [...document.querySelectorAll('#path-list li')].map((li) => [li.querySelectorAll('a').length,
      li.querySelector('a')?.textContent, li.querySelector('a:last-of-type')?.textContent, li.querySelector('.steps')?.textContent]),
  });
  const { page } = await openPage(context, file, '#' + name(0) + '->' + name(kChain - 1));
  await settlesTo(() => pathsRead(page), { summary: 'The one shortest call path:', note: '',
    paths: [[kChain, name(0), name(kChain - 1), `(${kChain - 1} calls)`]] }, 'the chain\'s one path');
  // Drawn are its first 38 functions, how many more, and its last.
  assert.deepStrictEqual(await page.evaluate(() => {
    const names = [...document.querySelectorAll('#paths-graph a > text')].map((text) => text.firstChild.data);
    return [names.length, names[0], names.at(-1), document.querySelector('#paths-graph text.more')?.textContent];
  }), [39, name(0), name(kChain - 1), `\u2026 ${kChain - 38 - 1} more \u2026`], 'the long path drawn short');
  await page.close();

  const kSteps = 2000;
  const kDeadEnds = 3000;
  const hubbed = ['#calltools located call list 1', '*hub.c', 'hub 1'];
  for (let i = 0; i < kDeadEnds; i++) hubbed.push(`\tend${i} 2`);
  for (let i = 0; i < kSteps; i++) hubbed.push(`${name(i)} ${i + 3}`, `\thub ${i + 3}`, ...(i + 1 < kSteps ? [`\t${name(i + 1)} ${i + 3}`] : []));
  const hubFile = join(work, 'hub.html');
  writeFileSync(hubFile, run('callview', [], Buffer.from(hubbed.join('\n') + '\n')));
  const hub = await openPage(context, hubFile, '#' + name(0) + '->' + name(kSteps - 1));
  await settlesTo(() => pathsRead(hub.page), { summary: 'The one shortest call path:',
    note: 'The search for more paths stopped after looking at 4000000 calls; other paths as short as the last one shown may exist.',
    paths: [[kSteps, name(0), name(kSteps - 1), `(${kSteps - 1} calls)`]] }, 'the search cut short, with a note');
  await hub.page.close();
  return `a chain of ${kChain} functions, a search cut short`;
}

// A name, a file and a note that begin with U+FEFF keep it.
async function byteOrderMarkCase(context) {
  const list = Buffer.from(['#calltools located call list 1', '*\ufeffbom.c', '\ufeffbom 1', ''].join('\n'));
  const notes = join(work, 'bom.notes');
  writeFileSync(notes, '\ufeffbom\t\ufeffnote\n');
  const file = join(work, 'bom.html');
  writeFileSync(file, run('callview', ['-e', notes], list));
  const { page } = await openPage(context, file, '#' + encodeURI('\ufeffbom'));
  assert.deepStrictEqual(await page.evaluate(() => ['name', 'place', 'note'].map((id) => document.getElementById(id).textContent)),
    ['\ufeffbom', '\ufeffbom.c:1', '\ufeffnote']);
  await page.close();
  return 'name, file and note';
}

// ---- Running them ----

const chromium = findChromium();
if (!chromium) {
  console.log('skipped: no Chromium (no chromium on PATH and CALLTOOLS_CHROMIUM not set)');
  process.exit(kSkipped);
}
const puppeteer = await puppeteerIn(work);
if (!puppeteer) {
  console.log('skipped: no npm to install puppeteer-core with');
  process.exit(kSkipped);
}
const context = await startBrowser(puppeteer, chromium);
let passed = 0;
let failed = 0;
try {
  for (const [name, body] of [['example', exampleCase], ['hostile names', hostileCase],
    ['long lists', longListsCase], ['located list', locatedCase], ['sources', sourcesCase],
    ['left out', leftOutCase],
    ['byte order mark', byteOrderMarkCase], ['located long lists', locatedLongListsCase],
    ['macros and references', macrosCase], ['long paths', longPathsCase]]) {
    // The pages opened by the case put what went wrong in them here.
    context.faults = [];
    let what;
    let failure = null;
    caseDeadline = Date.now() + kCaseMilliseconds;
    try {
      what = await body(context);
    } catch (error) {
      failure = error.stack ?? String(error);
    }
    const faults = context.faults.flat();
    if (faults.length) failure = `${faults.join('\n')}\n${failure ?? ''}`;
    if (failure) {
      console.log(`FAIL: ${name}: ${failure}`);
      failed++;
    } else {
      console.log(`ok: ${name} (${what})`);
      passed++;
    }
  }
} finally {
  await context.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
