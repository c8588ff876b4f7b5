/*
 * Keeps a style and the scripts of the pages as text compiled into the program, with nothing put
 * together at run time. In the browser the script turns the base64 data into flat arrays, with one
 * cursor that every read moves on, so the reads must keep the order in which the data was written.
 * After that the address's hash is the state that picks a view: links and the search box change
 * it, and follow answers by showing the start view or one function. Some pieces are cut inside a
 * function, so their order matters.
 */
#include "callview/page_script.h"

#include <algorithm>
#include <array>

namespace callview {

// Several states are shown by the style alone: an empty results list or note disappears, and an
// empty file list says that there is no definition line. The script therefore only has to empty an
// element, and white space left inside one would count as content. An entry that is both library
// and recursive needs the rule for the two classes together, because the single rules fill the
// same ::after and one would replace the other's text. The script measures the graph's texts, so a
// change of their font moves the ends of the drawn edges, and the font must still fit rows of 22
// units.
const std::string_view kPageStyle = R"css(
body { font: 15px/1.4 sans-serif; margin: 0; color: #1b1b1b; background: #fafafa; }
header { position: sticky; top: 0; background: #24476b; padding: 8px 16px; z-index: 1; }
header a.home { color: #fff; font-weight: bold; margin-right: 12px; text-decoration: none; }
#search { width: min(40em, 70vw); font-size: 15px; padding: 4px 8px; }
#results { position: absolute; margin: 2px 0 0 0; padding: 4px 0; list-style: none; background: #fff;
  border: 1px solid #999; max-height: 70vh; overflow: auto; min-width: 20em; }
#results:empty { display: none; }
#results li a { display: block; padding: 2px 12px; }
main { padding: 8px 16px 32px; }
h1 { font-size: 22px; margin: 8px 0; overflow-wrap: anywhere; }
h2 { font-size: 17px; margin: 16px 0 4px; }
a { color: #0b4f9c; }
.count { color: #666; font-size: 13px; }
.count::before { content: "\00d7"; }
li.library > a { font-style: italic; color: #6b6b6b; }
li.library > a::after { content: " (library)"; font-size: 12px; }
li.recursive > a::after { content: " \21bb"; }
li.library.recursive > a::after { content: " (library) \21bb"; }
#files { margin: 4px 0; }
#files:empty::before { content: "no definition line"; color: #666; }
#note { font-style: italic; margin: 4px 0; }
#note:empty { display: none; }
.lists { display: flex; gap: 32px; flex-wrap: wrap; }
.lists > div { flex: 1 1 20em; min-width: 0; }
ol { padding-left: 2.5em; margin: 4px 0; }
ol li { overflow-wrap: anywhere; }
#callers, #callees, #roots, #most-called { contain: content; }
.more { margin: 4px 0; }
#graph { display: block; max-width: 100%; height: auto; background: #fff; border: 1px solid #ddd; margin: 8px 0; }
#graph text { font: 13px sans-serif; fill: #0b4f9c; }
#graph text.library { fill: #6b6b6b; font-style: italic; }
#graph text.self { fill: #1b1b1b; font-weight: bold; }
#graph text.more { fill: #666; }
#graph path { fill: none; stroke: #9ab; stroke-width: 1; }
)css";

// The script of a page is made of pieces. A located page's script has
// pieces of its own between them (kLocated...); a plain page's is the
// shared pieces alone, with its own address.
//
// The data (the element "data", base64) holds unsigned numbers in 7-bit
// groups, low group first, and texts as a count, a byte length and the
// UTF-8 bytes joined by line feeds:
//   names (byte order), files (byte order);
//   the number of (name, file) places, then for each name
//     files * 2 + defined, and its files as rises from -1;
//   the number of edges, then for each caller
//     its number of callees, and each as (rise from -1, call lines);
//   notes as texts, then the rank of each as rises from -1.
// A located page's data goes on (see kLocatedReading).
namespace {

// Opens the function that kEnd closes. A number's groups are multiplied, not shifted, because
// JavaScript's shifts cut to 32 bits while its numbers are exact up to 2^53: the bytes 172, 2 give
// 44 + 2 * 128 = 300. Callees 3, 4, 9 are stored as the rises 3, 0, 4. Callers are made from
// callees by a counting sort: callerStart first counts at c + 1, the running sum turns the counts
// into starts, and fill, a copy, moves on while callerStart stays. Walking r upwards leaves each
// caller list in rising rank.
constexpr std::string_view kReading = R"js(
"use strict";
(function () {
  const byId = (id) => document.getElementById(id);
  const SVG = "http://www.w3.org/2000/svg";
  const SHOWN = 50, LIST_LIMIT = 100, ROOT_LIMIT = 500, COLUMN = 12;

  function fromBase64(text) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text.trim());
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  const bytes = fromBase64(byId("data").textContent);
  const utf8 = new TextDecoder();
  let at = 0;
  function number() {
    let value = 0, scale = 1, b;
    do {
      b = bytes[at++];
      value += (b & 127) * scale;
      scale *= 128;
    } while (b & 128);
    return value;
  }
  function texts() {
    const count = number(), length = number();
    const piece = bytes.subarray(at, at + length);
    at += length;
    return { count: count, piece: piece, list: count ? utf8.decode(piece).split("\n") : [] };
  }

  const nameData = texts();
  const names = nameData.list, N = names.length;
  const files = texts().list;

  const defined = new Uint8Array(N);
  const fileStart = new Uint32Array(N + 1);
  const fileList = new Uint32Array(number());
  for (let r = 0, k = 0; r < N; r++) {
    const v = number();
    defined[r] = v & 1;
    fileStart[r] = k;
    for (let n = Math.floor(v / 2), f = -1; n > 0; n--) fileList[k++] = f += number() + 1;
    fileStart[r + 1] = k;
  }

  const E = number();
  const calleeStart = new Uint32Array(N + 1);
  const callee = new Uint32Array(E), calleeLines = new Float64Array(E);
  const callerStart = new Uint32Array(N + 1);
  const called = new Float64Array(N);
  for (let r = 0, k = 0; r < N; r++) {
    calleeStart[r] = k;
    for (let n = number(), c = -1; n > 0; n--, k++) {
      callee[k] = c += number() + 1;
      calleeLines[k] = number();
      callerStart[c + 1]++;
      called[c] += calleeLines[k];
    }
    calleeStart[r + 1] = k;
  }
  for (let r = 0; r < N; r++) callerStart[r + 1] += callerStart[r];
  const caller = new Uint32Array(E), callerLines = new Float64Array(E);
  {
    const fill = callerStart.slice(0, N);
    for (let r = 0; r < N; r++)
      for (let k = calleeStart[r]; k < calleeStart[r + 1]; k++) {
        const i = fill[callee[k]]++;
        caller[i] = r;
        callerLines[i] = calleeLines[k];
      }
  }

  const notes = new Map();
  {
    const noteTexts = texts().list;
    for (let i = 0, r = -1; i < noteTexts.length; i++) notes.set(r += number() + 1, noteTexts[i]);
  }

)js";

// The line feed before every name makes exact and prefix matches plain text searches, and is why
// starts[0] is 1: names ab and c give starts 1, 4, 6, and offset 2 belongs to rank 0. Folding
// works on the UTF-8 bytes, where 65 to 90 occur only as ASCII letters, so starts serves both
// texts. Queries with a line feed are turned away, as they could match across two names. After a
// substring match the search jumps to the next name, so a name that holds the text many times
// costs one step. The piece ends inside address, whose body follows.
constexpr std::string_view kSearch = R"js(  // Every name between line feeds, as shown and with ASCII letters in lower
  // case (same length), and where each name starts in them.
  const starts = new Float64Array(N + 1);
  starts[0] = 1;
  for (let r = 0; r < N; r++) starts[r + 1] = starts[r] + names[r].length + 1;
  const joined = "\n" + names.join("\n") + "\n";
  let folded = null;
  function foldedNames() {
    if (folded === null) {
      const lower = nameData.piece.slice();
      for (let i = 0; i < lower.length; i++) if (lower[i] >= 65 && lower[i] <= 90) lower[i] += 32;
      folded = "\n" + utf8.decode(lower) + "\n";
    }
    return folded;
  }
  function rankAt(offset) {
    let low = 0, high = N - 1;
    while (low < high) {
      const middle = (low + high + 1) >> 1;
      if (starts[middle] <= offset) low = middle; else high = middle - 1;
    }
    return low;
  }
  // Names are in byte order, which is the order of JavaScript strings for
  // most of them: a binary search finds those at once. The others (some
  // names beyond U+FFFF, and those with escapes) need a scan.
  function findName(text) {
    if (N === 0 || text.indexOf("\n") >= 0) return -1;
    let low = 0, high = N;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (names[middle] < text) low = middle + 1; else high = middle;
    }
    if (low < N && names[low] === text) {
      while (low > 0 && names[low - 1] === text) low--;
      return low;
    }
    const offset = joined.indexOf("\n" + text + "\n");
    return offset < 0 ? -1 : rankAt(offset + 1);
  }
  function lowerAscii(text) {
    return text.replace(/[A-Z]+/g, (s) => s.toLowerCase());
  }

  // Exact, then prefix, then substring matches, each in byte order.
  function search(query) {
    const q = lowerAscii(query), found = [], seen = new Set();
    if (q === "" || q.indexOf("\n") >= 0 || N === 0) return found;
    const text = foldedNames();
    function take(r) {
      if (!seen.has(r)) {
        seen.add(r);
        found.push(r);
      }
    }
    const exact = "\n" + q + "\n", prefix = "\n" + q;
    for (let p = text.indexOf(exact); p >= 0 && found.length < SHOWN; p = text.indexOf(exact, p + 1)) take(rankAt(p + 1));
    for (let p = text.indexOf(prefix); p >= 0 && found.length < SHOWN; p = text.indexOf(prefix, p + 1)) take(rankAt(p + 1));
    for (let p = text.indexOf(q); p >= 0 && found.length < SHOWN;) {
      const r = rankAt(p);
      take(r);
      p = text.indexOf(q, starts[r + 1]);
    }
    return found;
  }

  function address(r) {
)js";

// The body of address for a plain page. encodeURIComponent also escapes characters such as / and
// #, so src/a becomes #src%2Fa, and follow takes it back with decodeURIComponent. A % in a name
// becomes %25, without which the decoding could fail or give another name. Links and the graph's
// nodes both ask address, so they cannot come to differ. The names come from TextDecoder, which
// puts U+FFFD for bad bytes, so no lone surrogate can make the encoding throw.
constexpr std::string_view kPlainAddress = R"js(    return "#" + encodeURIComponent(names[r]);
)js";

// Begins by closing address and ends inside showFunction, so that a located page can add a step
// there. Names go in through textContent and so never turn into markup. edgeList keeps its items
// between calls of add: of 250 callers it makes 100, and the button makes entries 100 to 249.
// drawGraph shows up to 12 names in a column; of 20 it shows 11 and a line for 9 more, while an
// outer column that would pass 12 is left out whole. The left outer column counts as drawn before
// the right one is sought, so a name reached both ways stands on the left.
constexpr std::string_view kViews = R"js(  }
  function link(r) {
    const a = document.createElement("a");
    a.href = address(r);
    a.textContent = names[r];
    return a;
  }
  function counted(r, n, self) {
    const li = document.createElement("li");
    li.append(link(r));
    if (n !== undefined) {
      const span = document.createElement("span");
      span.className = "count";
      span.textContent = String(n);
      li.append(" ", span);
    }
    if (!defined[r]) li.classList.add("library");
    if (r === self) li.classList.add("recursive");
    return li;
  }
  function fill(list, items) {
    const fragment = document.createDocumentFragment();
    for (const item of items) fragment.append(item);
    list.replaceChildren(fragment);
  }

  const results = byId("results"), input = byId("search");
  function showResults() {
    fill(results, search(input.value).map((r) => {
      const li = document.createElement("li");
      li.append(link(r));
      return li;
    }));
  }
  input.addEventListener("input", showResults);
  input.addEventListener("focus", showResults);
  input.addEventListener("keydown", (event) => {
    if (event.key === "Enter" && results.firstChild) {
      location.hash = results.firstChild.firstChild.getAttribute("href");
    } else if (event.key === "Escape") {
      input.value = "";
      showResults();
    } else if (event.key === "ArrowDown" && results.firstChild) {
      event.preventDefault();
      results.firstChild.firstChild.focus();
    }
  });
  // Up and down move between the results; up from the first goes back to
  // the search box.
  results.addEventListener("keydown", (event) => {
    const item = event.target.parentNode;
    if (event.key === "ArrowDown" && item.nextSibling) {
      event.preventDefault();
      item.nextSibling.firstChild.focus();
    } else if (event.key === "ArrowUp") {
      event.preventDefault();
      (item.previousSibling ? item.previousSibling.firstChild : input).focus();
    }
  });

  let startFilled = false;
  function fillStart() {
    const roots = [];
    let rootCount = 0;
    for (let r = 0; r < N; r++)
      if (defined[r] && callerStart[r] === callerStart[r + 1] && rootCount++ < ROOT_LIMIT) roots.push(counted(r));
    fill(byId("roots"), roots);
    byId("roots-more").textContent =
      rootCount > ROOT_LIMIT ? "and " + (rootCount - ROOT_LIMIT) + " more (search to find them)" : "";
    byId("root-count").textContent = String(rootCount);
    // The most called, by call lines; ties in byte order.
    const top = [];
    for (let r = 0; r < N; r++) {
      const n = called[r];
      if (n === 0 || (top.length === SHOWN && n <= called[top[SHOWN - 1]])) continue;
      let i = top.length < SHOWN ? top.length : SHOWN - 1;
      while (i > 0 && called[top[i - 1]] < n) i--;
      top.splice(i, 0, r);
      if (top.length > SHOWN) top.pop();
    }
    fill(byId("most-called"), top.map((r) => counted(r, called[r])));
    byId("top-count").textContent = String(top.length);
    let functions = 0;
    for (let r = 0; r < N; r++) functions += defined[r];
    const many = (n, word) => n + " " + word + (n === 1 ? "" : "s");
    byId("summary").textContent = many(N, "name") + ", " + functions + " defined; " +
      many(E, "caller and callee pair") + "; " + many(files.length, "file");
    startFilled = true;
  }

  function edgeList(list, more, start, ends, lines, self) {
    const from = start[self], to = start[self + 1];
    const items = [];
    function add(limit) {
      for (let k = from + items.length; k < to && k < from + limit; k++) items.push(counted(ends[k], lines[k], self));
    }
    add(LIST_LIMIT);
    fill(list, items);
    more.replaceChildren();
    if (to - from > LIST_LIMIT) {
      const button = document.createElement("button");
      button.textContent = "show all " + (to - from);
      button.addEventListener("click", () => {
        const fragment = document.createDocumentFragment();
        const before = items.length;
        add(to - from);
        for (let i = before; i < items.length; i++) fragment.append(items[i]);
        list.append(fragment);
        more.replaceChildren();
      });
      more.append(button);
    }
    byId(list.id + "-count").textContent = String(to - from);
  }

  // Names one step further out from a column: distinct, in byte order,
  // none already drawn; null when there are more than fit.
  function nextColumn(column, start, ends, drawn) {
    const found = new Set();
    for (const r of column)
      for (let k = start[r]; k < start[r + 1]; k++) {
        const s = ends[k];
        if (drawn.has(s) || found.has(s)) continue;
        found.add(s);
        if (found.size > COLUMN) return null;
      }
    return Array.from(found).sort((a, b) => a - b);
  }
  // The function's own callers or callees, itself left out: recursion is
  // drawn as a loop on the function.
  function firstColumn(self, start, ends) {
    const column = [];
    for (let k = start[self]; k < start[self + 1]; k++) if (ends[k] !== self) column.push(ends[k]);
    return column;
  }

  function drawGraph(self) {
    const svg = byId("graph");
    svg.replaceChildren();
    const drawn = new Set([self]);
    const left1 = firstColumn(self, callerStart, caller), right1 = firstColumn(self, calleeStart, callee);
    for (const r of left1) drawn.add(r);
    for (const r of right1) drawn.add(r);
    const left2 = left1.length <= COLUMN ? nextColumn(left1, callerStart, caller, drawn) : null;
    if (left2) for (const r of left2) drawn.add(r);
    const right2 = right1.length <= COLUMN ? nextColumn(right1, calleeStart, callee, drawn) : null;
    const columns = [];
    if (left2 && left2.length) columns.push({ names: left2, side: -1 });
    columns.push({ names: left1, side: -1 });
    columns.push({ names: [self], side: 0 });
    columns.push({ names: right1, side: 1 });
    if (right2 && right2.length) columns.push({ names: right2, side: 1 });
    const WIDTH = 230, GAP = 60, ROW = 22, TOP = 16;
    let rows = 1;
    for (const c of columns) rows = Math.max(rows, Math.min(c.names.length, COLUMN));
    const height = TOP * 2 + rows * ROW;
    const width = columns.length * WIDTH + (columns.length - 1) * GAP;
    svg.setAttribute("viewBox", "0 0 " + width + " " + height);
    svg.setAttribute("width", String(width));
    svg.setAttribute("height", String(height));
    // A name may stand in two columns (one that calls the function and is
    // called by it), so each column has its own places.
    const places = columns.map(() => new Map());
    const edges = document.createElementNS(SVG, "g");
    svg.append(edges);
    columns.forEach((c, i) => {
      const x = i * (WIDTH + GAP);
      const shown = c.names.length > COLUMN ? c.names.slice(0, COLUMN - 1) : c.names;
      const y0 = TOP + ((rows - Math.min(c.names.length, COLUMN)) * ROW) / 2;
      shown.forEach((r, j) => {
        const y = y0 + j * ROW + ROW / 2;
        const anchor = c.side < 0 ? x + WIDTH : c.side > 0 ? x : x + WIDTH / 2;
        const a = document.createElementNS(SVG, "a");
        a.setAttribute("href", address(r));
        const text = document.createElementNS(SVG, "text");
        const name = names[r];
        text.textContent = name.length > 30 ? name.slice(0, 29) + "\u2026" : name;
        const title = document.createElementNS(SVG, "title");
        title.textContent = name;
        text.append(title);
        text.setAttribute("y", String(y + 4));
        text.setAttribute("x", String(anchor));
        places[i].set(r, { y: y, anchor: anchor, side: c.side, text: text });
        text.setAttribute("text-anchor", c.side < 0 ? "end" : c.side > 0 ? "start" : "middle");
        if (r === self) text.classList.add("self");
        else if (!defined[r]) text.classList.add("library");
        a.append(text);
        svg.append(a);
      });
      if (shown.length < c.names.length) {
        const text = document.createElementNS(SVG, "text");
        text.classList.add("more");
        text.textContent = "and " + (c.names.length - shown.length) + " more";
        text.setAttribute("y", String(y0 + shown.length * ROW + ROW / 2 + 4));
        text.setAttribute("x", String(c.side < 0 ? x + WIDTH : x));
        text.setAttribute("text-anchor", c.side < 0 ? "end" : "start");
        svg.append(text);
      }
    });
    // Where each name's text begins and ends, now that it is laid out.
    for (const place of places)
      for (const p of place.values()) {
        const width = p.text.getComputedTextLength();
        p.left = p.side < 0 ? p.anchor - width : p.side > 0 ? p.anchor : p.anchor - width / 2;
        p.right = p.left + width;
      }
    function edge(d) {
      const path = document.createElementNS(SVG, "path");
      path.setAttribute("d", d);
      edges.append(path);
    }
    // An edge from every drawn caller to every drawn callee of it in the
    // next column.
    for (let i = 0; i + 1 < columns.length; i++)
      for (const [r, from] of places[i])
        for (let k = calleeStart[r]; k < calleeStart[r + 1]; k++) {
          const to = places[i + 1].get(callee[k]);
          if (!to) continue;
          const x1 = from.right + 4, x2 = to.left - 4, middle = (x1 + x2) / 2;
          edge("M" + x1 + "," + from.y + " C" + middle + "," + from.y + " " + middle + "," + to.y + " " + x2 + "," + to.y);
        }
    // A loop over the function when it calls itself.
    for (let k = calleeStart[self]; k < calleeStart[self + 1]; k++)
      if (callee[k] === self) {
        const p = places[columns.findIndex((c) => c.side === 0)].get(self);
        const x1 = p.left + 6, x2 = p.right - 6, top = p.y - 24;
        edge("M" + x1 + "," + (p.y - 9) + " C" + x1 + "," + top + " " + x2 + "," + top + " " + x2 + "," + (p.y - 9));
      }
  }

  function showFunction(self) {
    byId("name").textContent = names[self];
    fill(byId("files"), Array.from(fileList.subarray(fileStart[self], fileStart[self + 1]), (f) => {
      const li = document.createElement("li");
      li.textContent = files[f];
      return li;
    }));
    byId("note").textContent = notes.has(self) ? notes.get(self) : "";
    // Shown first, so that the drawing can measure its texts.
    byId("start").hidden = true;
    byId("function").hidden = false;
    edgeList(byId("callers"), byId("callers-more"), callerStart, caller, callerLines, self);
    edgeList(byId("callees"), byId("callees-more"), calleeStart, callee, calleeLines, self);
)js";

// Finishes showFunction and starts the page. follow runs once for the first address and then on
// each hashchange, and it alone switches views. An address without a hash, with a name that is not
// there, or with an escape that decodeURIComponent rejects, such as %zz, leads to the start view.
// The start lists are filled on the first visit and kept, as the data does not change. The ready
// mark is set after the first view is made, so whatever waits for it finds that view in place. The
// last line closes and runs the function opened in kReading.
constexpr std::string_view kEnd = R"js(    drawGraph(self);
    document.title = names[self] + " \u2013 callview";
  }

  function showStart() {
    if (!startFilled) fillStart();
    document.title = "callview";
    byId("function").hidden = true;
    byId("start").hidden = false;
  }

  function follow() {
    let wanted = -1;
    if (location.hash.length > 1) {
      try {
        wanted = findName(decodeURIComponent(location.hash.slice(1)));
      } catch (error) {
        wanted = -1;
      }
    }
    if (wanted < 0) showStart(); else showFunction(wanted);
    results.replaceChildren();  // the view is what the reader went for
    window.scrollTo(0, 0);
  }
  window.addEventListener("hashchange", follow);
  foldedNames();  // made now, so that the first keystroke does not wait for it
  follow();
  document.documentElement.dataset.ready = "yes";
})();
)js";

// A located page's data has the graph's functions and library names as
// its names, in report order, each shown by its display name ("name" or
// "name (file)"), with its one file. It goes on after the notes:
//   the link template as texts (none, or one), then the paths to put in
//     it for {path} and for {abspath} as texts by file place,
//     percent-encoded (none without a template, and no absolute ones for a
//     template without {abspath});
//   for each name, the line of its place, then its number of definition
//     lines and each line;
//   for each edge in the order above, lines * 2 + ambiguous (1 when a
//     call behind it may go elsewhere too), then its lines: the distinct
//     lines of its calls, ascending.
// A line 0 is no line; the lines of a plain list joined in have none.
constexpr std::string_view kLocatedReading = R"js(  const linkTemplate = texts().list;
  const linkPaths = texts().list, linkAbsolutePaths = texts().list;
  const placeLine = new Float64Array(N);
  const definitionStart = new Float64Array(N + 1);
  const definitionLines = [];
  for (let r = 0; r < N; r++) {
    placeLine[r] = number();
    for (let n = number(); n > 0; n--) definitionLines.push(number());
    definitionStart[r + 1] = definitionLines.length;
  }
  const ambiguous = new Uint8Array(E);
  const callLineStart = new Float64Array(E + 1);
  const callLines = [];
  for (let k = 0; k < E; k++) {
    const v = number();
    ambiguous[k] = v & 1;
    for (let n = Math.floor(v / 2); n > 0; n--) callLines.push(number());
    callLineStart[k + 1] = callLines.length;
  }
  // The edge behind each caller, as the callers were made from the callees.
  const callerEdge = new Uint32Array(E);
  {
    const fill = callerStart.slice(0, N);
    for (let r = 0; r < N; r++)
      for (let k = calleeStart[r]; k < calleeStart[r + 1]; k++) callerEdge[fill[callee[k]]++] = k;
  }
  // A function's file (a function has one), or -1.
  const fileOf = (r) => (fileStart[r] < fileStart[r + 1] ? fileList[fileStart[r]] : -1);

  // Links are made only from the user's template. What goes into it is
  // percent-encoded paths and digits, and a link must have the scheme that
  // the template has with nothing put in: no path can make one (such as
  // "javascript" in "{path}:{line}").
  const template = linkTemplate.length ? linkTemplate[0] : null;
  function filled(values) {
    return template.replace(/\{(path|abspath|line)\}/g, (whole, key) => values[key]);
  }
  function schemeOf(url) {
    try {
      return new URL(url, document.baseURI).protocol;
    } catch (error) {
      return null;
    }
  }
  const ownScheme = template === null ? null : schemeOf(filled({ path: "", abspath: "", line: "" }));
  // FILE:LINE (FILE alone without a line), a link when the template allows.
  function place(f, line) {
    const text = (f < 0 ? "" : files[f]) + (line ? ":" + line : "");
    if (f < 0 || ownScheme === null) return document.createTextNode(text);
    const url = filled({ path: linkPaths[f], abspath: linkAbsolutePaths[f], line: line ? String(line) : "" });
    if (schemeOf(url) !== ownScheme) return document.createTextNode(text);
    const a = document.createElement("a");
    a.className = "place";
    a.href = url;
    a.textContent = text;
    return a;
  }

  const placeView = document.createElement("p");
  placeView.id = "place";
  byId("name").after(placeView);
  // Marks the entries of a list that are not marked yet, also those that
  // its button adds: "(ambiguous)" where an ambiguous call stands behind
  // the entry, and for a caller (callerAt given) the places of its calls.
  function markEntries(list, more, edgeAt, callerAt) {
    let marked = 0;
    function mark() {
      for (; marked < list.children.length; marked++) {
        const li = list.children[marked], k = edgeAt(marked);
        if (ambiguous[k]) {
          const span = document.createElement("span");
          span.className = "ambiguous";
          span.textContent = "(ambiguous)";
          li.append(" ", span);
        }
        if (callerAt === null) continue;
        const f = fileOf(callerAt(marked)), calls = document.createElement("span");
        calls.className = "calls";
        for (let j = callLineStart[k]; j < callLineStart[k + 1]; j++) {
          if (j > callLineStart[k]) calls.append(", ");
          calls.append(place(f, callLines[j]));
        }
        li.append(" ", calls);
      }
    }
    mark();
    const button = more.querySelector("button");
    if (button) button.addEventListener("click", mark);
  }
  function showPlaces(self) {
    const f = fileOf(self);
    placeView.replaceChildren();
    if (f >= 0) placeView.append(place(f, placeLine[self]));
    const lines = f < 0 ? [] : definitionLines.slice(definitionStart[self], definitionStart[self + 1]);
    fill(byId("files"), lines.map((line) => {
      const li = document.createElement("li");
      li.append(place(f, line));
      return li;
    }));
    const from = callerStart[self];
    markEntries(byId("callers"), byId("callers-more"), (i) => callerEdge[from + i], (i) => caller[from + i]);
    markEntries(byId("callees"), byId("callees-more"), (i) => calleeStart[self] + i, null);
  }

)js";

// The address of a name as the browser writes it in the address bar
// ("#helper%20(src/a.c)"), "%" too so that it reads back.
constexpr std::string_view kLocatedAddress = R"js(    return "#" + encodeURI(names[r]);
)js";

// Runs after both edgeList calls and before drawGraph. showPlaces marks entries by their position,
// so the lists must be filled already, and it looks for the button that edgeList made. That
// button's first listener adds the missing entries and the one from markEntries runs after it, as
// listeners run in the order they were added: with 130 callers, mark handles 0 to 99 at once and
// goes on at 100 after the click. showPlaces also puts definition lines in place of what
// showFunction wrote to the file list, which is another reason to come later.
constexpr std::string_view kLocatedView = R"js(    showPlaces(self);
)js";

// The pieces joined when the program is compiled, so that the scripts are
// there before any code runs (also for other files' static objects).
template <const std::string_view&... pieces>
struct Joined {
  // Counts bytes and no terminating zero: pieces of 3 and 5 bytes give 8. A unary fold over + has
  // no value for an empty list, so Joined without pieces does not compile.
  static constexpr std::size_t kSize = (pieces.size() + ...);
  // The pieces are taken by reference because a string_view cannot itself be a template argument;
  // each must therefore be a constant with static storage, as those above are. The lambda runs
  // while compiling, and its result is a static member, so the text exists once for each list of
  // pieces and stays for the whole run of the program.
  static constexpr std::array<char, kSize> kText = [] {
    // Zeros to begin with; the copies below overwrite each of them, as their sizes add up to
    // kSize.
    std::array<char, kSize> text{};
    // Where the next piece goes. The comma fold works from left to right and copies a piece before
    // it adds its size, so pieces of 3 and 5 bytes go to offsets 0 and 3 and leave the offset at
    // 8, the end of the array.
    std::size_t at = 0;
    ((std::copy(pieces.begin(), pieces.end(), text.begin() + at), at += pieces.size()), ...);
    return text;
  }();
  // The size is given because kText has no zero at its end; a view made from the pointer alone
  // would read on past it. The view owns nothing and relies on kText having static storage.
  static constexpr std::string_view kView{kText.data(), kSize};
};

}  // namespace

// constinit turns it into a compile error should a piece ever need code at start-up. The order of
// the pieces follows from how they are cut: kSearch leaves address open, kPlainAddress fills it,
// kViews closes it and opens showFunction, and kEnd finishes that.
constinit const std::string_view kPageScript = Joined<kReading, kSearch, kPlainAddress, kViews, kEnd>::kView;
// kLocatedReading has to follow kReading directly, because it goes on from where the cursor stands
// and uses the caller and callee arrays. Its showPlaces calls fill, which is declared only in
// kViews; that works as a function declaration holds throughout the enclosing function. It adds
// its place line after the element "name" as soon as it runs, so that element must exist by then.
// kLocatedAddress stands where a plain page has kPlainAddress, and kLocatedView must come between
// kViews and kEnd to land inside showFunction. write_located_page hashes this joined text, so a
// changed piece changes the hash with it.
constinit const std::string_view kLocatedPageScript =
    Joined<kReading, kLocatedReading, kSearch, kLocatedAddress, kViews, kLocatedView, kEnd>::kView;


}  // namespace callview
