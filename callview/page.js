//# The script of callview's page. The build makes two scripts of it
//# (embed_page.cmake): one for the page of a plain run, one for the page of a
//# located run. Lines that begin with "//#" are in neither: "//#if plain" or
//# "//#if located", "//#else" and "//#endif" choose the lines between them for
//# one page, and the others, like these, are notes for the reader.
//#
//# The data (the element "data", base64) holds unsigned numbers in 7-bit
//# groups, low group first, and texts as a count, a byte length and the
//# UTF-8 bytes joined by line feeds:
//#   names (byte order), files (byte order);
//#   the number of (name, file) places, then for each name
//#     files * 2 + defined, and its files as rises from -1;
//#   the number of edges, then for each caller
//#     its number of callees, and each as (rise from -1, call lines);
//#   notes as texts, then the rank of each as rises from -1.
//# A located page's data goes on (see its reading below).

"use strict";
//#if plain
(function () {
//#else
//# A located page's data are deflated: the script waits for them.
(async function () {
//#endif
  const byId = (id) => document.getElementById(id);
  const SVG = "http://www.w3.org/2000/svg";
  const SHOWN = 50, LIST_LIMIT = 100, ROOT_LIMIT = 500, COLUMN = 12, FILE_LIMIT = 5;

  function fromBase64(text) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(text.trim());
    const binary = atob(text.trim());
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

//#if plain
  const bytes = fromBase64(byId("data").textContent);
//#else
  // Raw deflate, as the browser unpacks it.
  function inflated(packed) {
    const stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream("deflate-raw"));
    return new Response(stream).arrayBuffer().then((buffer) => new Uint8Array(buffer));
  }
  const bytes = await inflated(fromBase64(byId("data").textContent));
//#endif
  // A leading U+FEFF is a character of the first name or note, not a mark.
  const utf8 = new TextDecoder("utf-8", { ignoreBOM: true });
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

//#if located
//# A located page's data has the graph's functions and
//# library names as its names, in report order, each shown by its display
//# name ("name" or "name (file)"), with its one file. It goes on after the
//# notes:
//#   the link template as texts (none, or one), then the paths to put in
//#     it for {path} and for {abspath} as texts by file place,
//#     percent-encoded (none without a template, and no absolute ones for a
//#     template without {abspath}); with a template, for each file place
//#     the safety of its links (0 as filled, 1 "./" in front, 2 none);
//#   for each name, the line of its place, then its number of definition
//#     lines and each line;
//#   for each edge in the order above, lines * 2 + ambiguous (1 when a
//#     call behind it may go elsewhere too), then its lines: the distinct
//#     lines of its calls, ascending.
//# A line 0 is no line; the lines of a plain list joined in have none.
  const linkTemplate = texts().list;
  const linkPaths = texts().list, linkAbsolutePaths = texts().list;
  const linkSafety = Uint8Array.from(linkTemplate.length ? files : [], () => number());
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
  // percent-encoded paths and digits, and a link must have the scheme and
  // the host that the template has with nothing put in: no path can make
  // one (such as "javascript" in "{path}:{line}", or the host of a path
  // "//host/x" in "{path}"). Each file's safety: 0 its links as filled,
  // 1 "./" in front, 2 no link.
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
    if (f < 0 || ownScheme === null || linkSafety[f] === 2) return document.createTextNode(text);
    const url = (linkSafety[f] === 1 ? "./" : "") +
      filled({ path: linkPaths[f], abspath: linkAbsolutePaths[f], line: line ? String(line) : "" });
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
        // With the caller's source in the page, its entry opens it at the call.
        if (hasSource(f) && callLineStart[k] < callLineStart[k + 1])
          li.firstChild.href = address(callerAt(marked)) + ":" + callLines[callLineStart[k]];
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
    // A long list of lines opens as fast as a short one: the first few.
    foldedList(byId("files"), filesMore, lines.length, (i) => {
      const li = document.createElement("li");
      li.append(place(f, lines[i]));
      return li;
    }, FILE_LIMIT, 0);
    const callers = byId("callers"), callees = byId("callees");
    markEntries(callers, byId("callers-more"), (i) => callerEdge[callers.edges[i]], (i) => caller[callers.edges[i]]);
    markEntries(callees, byId("callees-more"), (i) => callees.edges[i], null);
  }

//#endif
  // Every name between line feeds, as shown and with ASCII letters in lower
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
//#if plain
    return "#" + encodeURIComponent(names[r]);
//#else
//# The address of a name as the browser writes it in the address bar
//# ("#helper%20(src/a.c)"), "%" too so that it reads back.
    return "#" + encodeURI(names[r]);
//#endif
  }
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
    else if (view.macro && view.macro[r]) li.classList.add("macro");
    if (r === self) li.classList.add("recursive");
    return li;
  }
  function fill(list, items) {
    const fragment = document.createDocumentFragment();
    for (const item of items) fragment.append(item);
    list.replaceChildren(fragment);
  }
  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function button(text, action) {
    const b = element("button", "link", text);
    b.type = "button";
    b.addEventListener("click", action);
    return b;
  }
  // Items made a few at a time: the first SHORT, then a button for more
  // (all of them, or STEP more at each click).
  function foldedList(list, more, count, make, short, step) {
    let shown = 0;
    function add(limit) {
      const fragment = document.createDocumentFragment();
      for (; shown < count && shown < limit; shown++) fragment.append(make(shown));
      list.append(fragment);
      more.replaceChildren();
      if (shown < count)
        more.append(button(step ? "show more (" + (count - shown) + " left)" : "show all " + count,
          () => add(step ? shown + step : count)));
    }
    list.replaceChildren();
    add(short);
  }
  const filesMore = element("p", "more");
  filesMore.id = "files-more";
  byId("files").after(filesMore);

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

  // What the views show: the depth of the drawing, and the names that the
  // lists and the drawing keep (a located page's filters set them).
  const view = { depth: 2, keep: (r) => true, macro: null };
  // The list's entries are the edges that the view keeps, kept in
  // list.edges (indices into start's range).
  function edgeList(list, more, start, ends, lines, self) {
    const kept = [];
    for (let k = start[self]; k < start[self + 1]; k++) if (ends[k] === self || view.keep(ends[k])) kept.push(k);
    list.edges = kept;
    const items = [];
    function add(limit) {
      for (let i = items.length; i < kept.length && i < limit; i++) items.push(counted(ends[kept[i]], lines[kept[i]], self));
    }
    add(LIST_LIMIT);
    fill(list, items);
    more.replaceChildren();
    if (kept.length > LIST_LIMIT) {
      const button = document.createElement("button");
      button.textContent = "show all " + kept.length;
      button.addEventListener("click", () => {
        const fragment = document.createDocumentFragment();
        const before = items.length;
        add(kept.length);
        for (let i = before; i < items.length; i++) fragment.append(items[i]);
        list.append(fragment);
        more.replaceChildren();
      });
      more.append(button);
    }
    byId(list.id + "-count").textContent = String(kept.length);
  }

  // Names one step further out from a column: distinct, in byte order,
  // none already drawn; null when there are more than fit.
  function nextColumn(column, start, ends, drawn) {
    const found = new Set();
    for (const r of column)
      for (let k = start[r]; k < start[r + 1]; k++) {
        const s = ends[k];
        if (drawn.has(s) || found.has(s) || !view.keep(s)) continue;
        found.add(s);
        if (found.size > COLUMN) return null;
      }
    return Array.from(found).sort((a, b) => a - b);
  }
  // The function's own callers or callees, itself left out: recursion is
  // drawn as a loop on the function.
  function firstColumn(self, start, ends) {
    const column = [];
    for (let k = start[self]; k < start[self + 1]; k++) if (ends[k] !== self && view.keep(ends[k])) column.push(ends[k]);
    return column;
  }

  function drawGraph(self) {
    const svg = byId("graph");
    svg.replaceChildren();
    const drawn = new Set([self]);
    const left1 = firstColumn(self, callerStart, caller), right1 = firstColumn(self, calleeStart, callee);
    for (const r of left1) drawn.add(r);
    for (const r of right1) drawn.add(r);
    // Further levels while the one before fits in a column and the new
    // one does too: the callers' levels first.
    function levels(first, start, ends) {
      const out = [first];
      for (let level = 1; level < view.depth; level++) {
        const last = out[out.length - 1];
        const next = last.length <= COLUMN ? nextColumn(last, start, ends, drawn) : null;
        if (!next || !next.length) break;
        for (const r of next) drawn.add(r);
        out.push(next);
      }
      return out;
    }
    const left = levels(left1, callerStart, caller), right = levels(right1, calleeStart, callee);
    const columns = [];
    for (let i = left.length - 1; i >= 0; i--) columns.push({ names: left[i], side: -1 });
    columns.push({ names: [self], side: 0 });
    for (const names of right) columns.push({ names: names, side: 1 });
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
        else if (view.macro && view.macro[r]) text.classList.add("macro");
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
    // A name of many files opens as fast as one of a few: the first few.
    foldedList(byId("files"), filesMore, fileStart[self + 1] - fileStart[self],
      (i) => element("li", "", files[fileList[fileStart[self] + i]]), FILE_LIMIT, 0);
    byId("note").textContent = notes.has(self) ? notes.get(self) : "";
    // Shown first, so that the drawing can measure its texts.
    byId("start").hidden = true;
    byId("function").hidden = false;
    edgeList(byId("callers"), byId("callers-more"), callerStart, caller, callerLines, self);
    edgeList(byId("callees"), byId("callees-more"), calleeStart, callee, calleeLines, self);
//#if located
    showPlaces(self);
    showBrowser(self);
//#endif
    drawGraph(self);
    document.title = names[self] + " \u2013 callview";
  }

//#if plain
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
//#else
//# kBrowser: what a located page adds as a code browser. Its data go on
//# after the lines:
//#   the roots (defined functions that no function calls): their number,
//#     then for each its rank as a rise from -1 and reach * 2 + estimated
//#     (the other nodes it reaches, exact or, with 1, an estimate);
//#   the macros: their number, then the rank of each as a rise from -1;
//#   for each node, the nodes it references (uses as values): their
//#     number, then for each its rank as a rise from -1, its number of
//#     lines and each line;
//#   the sources: 0 none, 1 embedded, 2 left out (then their size in
//#     bytes); when embedded, for each file its state (0 not looked for,
//#     1 embedded, 2 could not be read, 3 left out: not a regular file
//#     inside the source folder) and for an embedded one its length
//#     as shown, in bytes; then the number of chunks, and for each the
//#     number of embedded files in it (the next ones in order) and the
//#     length of its raw deflate stream. The element "sources" holds the
//#     streams one after the other, each in base64 of its own.
  // ---- A located page as a code browser: sources, filters, paths, trees ----

  // The roots with how much they reach, and the sources (see kBrowser).
  const rootReach = new Map();
  for (let n = number(), r = -1; n > 0; n--) {
    r += number() + 1;
    const v = number();
    rootReach.set(r, { nodes: Math.floor(v / 2), estimated: v % 2 === 1 });
  }
  // The macros, and what each node references, with the lines.
  const macro = new Uint8Array(N);
  for (let n = number(), r = -1; n > 0; n--) macro[r += number() + 1] = 1;
  view.macro = macro;
  const referencedStart = new Uint32Array(N + 1), referenced = [], referenceLineStart = [0], referenceLines = [];
  for (let r = 0; r < N; r++) {
    for (let n = number(), c = -1; n > 0; n--) {
      referenced.push(c += number() + 1);
      for (let m = number(); m > 0; m--) referenceLines.push(number());
      referenceLineStart.push(referenceLines.length);
    }
    referencedStart[r + 1] = referenced.length;
  }
  // The referrers of each node, as the callers were made from the callees.
  const referrerStart = new Uint32Array(N + 1), referrer = new Uint32Array(referenced.length);
  const referrerEdge = new Uint32Array(referenced.length);
  for (const c of referenced) referrerStart[c + 1]++;
  for (let r = 0; r < N; r++) referrerStart[r + 1] += referrerStart[r];
  {
    const fill = referrerStart.slice(0, N);
    for (let r = 0; r < N; r++)
      for (let k = referencedStart[r]; k < referencedStart[r + 1]; k++) {
        const i = fill[referenced[k]]++;
        referrer[i] = r;
        referrerEdge[i] = k;
      }
  }
  const sourceKind = number();
  const sourceTotal = sourceKind === 2 ? number() : 0;
  const sourceState = new Uint8Array(files.length), sourceChunk = new Int32Array(files.length);
  // Where each file stands in its chunk, in bytes; where each chunk's
  // base64 stands in the element "sources".
  const sourceAt = new Float64Array(files.length), sourceLength = new Float64Array(files.length);
  let chunkAt = new Float64Array(0), chunkLength = new Float64Array(0);
  if (sourceKind === 1) {
    const embedded = [];
    for (let f = 0; f < files.length; f++) {
      sourceState[f] = number();
      if (sourceState[f] === 1) {
        sourceLength[f] = number();
        embedded.push(f);
      }
    }
    const chunks = number();
    chunkAt = new Float64Array(chunks);
    chunkLength = new Float64Array(chunks);
    for (let c = 0, e = 0, offset = 0; c < chunks; c++) {
      let n = number();
      chunkLength[c] = Math.ceil(number() / 3) * 4;
      chunkAt[c] = offset;
      offset += chunkLength[c];
      for (let within = 0; n > 0; n--, e++) {
        sourceChunk[embedded[e]] = c;
        sourceAt[embedded[e]] = within;
        within += sourceLength[embedded[e]];
      }
    }
  }
  const hasSource = (f) => f >= 0 && sourceState[f] === 1;
  const SOURCE_LINES = 400, LINE_CHARS = 2000, START_SHORT = 5, TOP_SHORT = 10, PATHS = 5;


  // The name of a function without the file that tells it apart.
  function bareName(r) {
    const f = fileOf(r), suffix = f >= 0 ? " (" + files[f] + ")" : "";
    return suffix && names[r].endsWith(suffix) ? names[r].slice(0, names[r].length - suffix.length) : names[r];
  }
  const directoryOf = (path) => (path.lastIndexOf("/") > 0 ? path.slice(0, path.lastIndexOf("/")) : ".");
  const directories = Array.from(new Set(files.map(directoryOf))).sort();

  // ---- Filters: they hold across views ----
  const filters = { library: false, directory: "" };
  let inDirectory = null;  // by file, for the chosen directory
  view.keep = (r) => {
    if (!defined[r]) return !filters.library;
    const f = fileOf(r);
    return inDirectory === null || f < 0 || inDirectory[f] === 1;
  };
  function setDirectory(directory) {
    filters.directory = directory;
    inDirectory = null;
    if (directory) {
      inDirectory = new Uint8Array(files.length);
      files.forEach((path, f) => {
        const d = directoryOf(path);
        inDirectory[f] = d === directory || (directory !== "." && d.startsWith(directory + "/")) ? 1 : 0;
      });
    }
    directoryChoice.value = directory;
  }
  const filterBar = element("span", "filters");
  const libraryChoice = element("input");
  libraryChoice.type = "checkbox";
  libraryChoice.id = "hide-library";
  const directoryChoice = element("select");
  directoryChoice.id = "directory";
  directoryChoice.append(new Option("all directories", ""));
  for (const d of directories) directoryChoice.append(new Option(d + (d === "." ? "" : "/"), d));
  const depthChoice = element("select");
  depthChoice.id = "depth";
  for (const d of [1, 2, 3]) depthChoice.append(new Option("depth " + d, String(d), d === 2, d === 2));
  {
    const label = element("label");
    label.append(libraryChoice, " hide library functions");
    filterBar.append(label, " ", directoryChoice, " ", depthChoice);
  }
  results.after(filterBar);
  libraryChoice.addEventListener("change", () => {
    filters.library = libraryChoice.checked;
    follow();
  });
  directoryChoice.addEventListener("change", () => {
    setDirectory(directoryChoice.value);
    follow();
  });
  depthChoice.addEventListener("change", () => {
    view.depth = Number(depthChoice.value);
    follow();
  });

  // ---- The function view's new parts ----
  const sourcePane = element("div");
  sourcePane.id = "source";
  sourcePane.hidden = true;
  const beside = element("div", "beside"), side = element("div", "side");
  {
    const lists = byId("function").querySelector(".lists");
    lists.before(beside);
    beside.append(sourcePane, side);
    side.append(lists);
  }
  const pathForm = element("form");
  pathForm.id = "path-form";
  const pathTo = element("input");
  pathTo.id = "path-to";
  pathTo.type = "search";
  pathTo.placeholder = "another function";
  pathTo.autocomplete = "off";
  const pathNote = element("span", "note");
  pathNote.id = "path-form-note";
  {
    const label = element("label");
    label.append("How does it reach ", pathTo);
    const go = element("button", "", "show paths");
    go.type = "submit";
    pathForm.append(label, " ", go, " ", pathNote);
  }
  let current = -1;  // the function shown
  pathForm.addEventListener("submit", (event) => {
    event.preventDefault();
    let to = findName(pathTo.value);
    if (to < 0) to = search(pathTo.value)[0] ?? -1;
    if (to < 0) {
      pathNote.textContent = "no function named " + pathTo.value;
      return;
    }
    location.hash = "#" + encodeURI(names[current] + "->" + names[to]);
  });
  byId("note").after(pathForm);
  const trees = element("div", "lists trees");
  const callerTree = element("ul", "tree"), calleeTree = element("ul", "tree");
  callerTree.id = "callers-tree";
  calleeTree.id = "callees-tree";
  for (const [title, tree] of [["Callers tree", callerTree], ["Callees tree", calleeTree]]) {
    const box = element("div");
    box.append(element("h2", "", title), tree);
    trees.append(box);
  }
  side.append(trees);
  // Who uses the function as a value (passes it, puts it in a table).
  const referrerBox = element("div"), referrerList = element("ol"), referrerMore = element("p", "more");
  const referrerCount = element("span");
  referrerList.id = "referrers";
  referrerMore.id = "referrers-more";
  referrerCount.id = "referrers-count";
  {
    const head = element("h2", "", "Referenced by (");
    head.append(referrerCount, ")");
    referrerBox.append(head, referrerList, referrerMore);
    byId("function").querySelector(".lists").append(referrerBox);
  }
  function showReferrers(self) {
    const from = referrerStart[self], count = referrerStart[self + 1] - from;
    referrerBox.hidden = count === 0;
    referrerCount.textContent = String(count);
    foldedList(referrerList, referrerMore, count, (i) => {
      const r = referrer[from + i], k = referrerEdge[from + i], f = fileOf(r), li = counted(r);
      const lines = referenceLines.slice(referenceLineStart[k], referenceLineStart[k + 1]);
      if (hasSource(f) && lines.length) li.firstChild.href = address(r) + ":" + lines[0];
      const places = element("span", "calls");
      lines.forEach((line, j) => {
        if (j) places.append(", ");
        places.append(place(f, line));
      });
      li.append(" ", places);
      return li;
    }, LIST_LIMIT, 0);
  }

  // ---- Sources ----
  let sourceText = null;
  const chunksUnpacked = new Map();  // chunk -> a promise of its bytes
  function chunkBytes(c) {
    if (!chunksUnpacked.has(c)) {
      if (sourceText === null) sourceText = byId("sources").textContent;
      chunksUnpacked.set(c, inflated(fromBase64(sourceText.slice(chunkAt[c], chunkAt[c] + chunkLength[c]))));
    }
    return chunksUnpacked.get(c);
  }
  const unpacked = new Map();  // file -> a promise of its lines
  function sourceLines(f) {
    if (!unpacked.has(f)) {
      unpacked.set(f, chunkBytes(sourceChunk[f]).then((bytes) => {
        const lines = utf8.decode(bytes.subarray(sourceAt[f], sourceAt[f] + sourceLength[f])).split("\n");
        for (let i = 0; i < lines.length; i++) if (lines[i].endsWith("\r")) lines[i] = lines[i].slice(0, -1);
        if (lines.length && lines[lines.length - 1] === "") lines.pop();
        return lines;
      }));
    }
    return unpacked.get(f);
  }
  // The definition lines of each file, with the function of each.
  let definedAt = null;
  function definitionsIn(f) {
    if (definedAt === null) {
      definedAt = new Map();
      for (let r = 0; r < N; r++) {
        const g = fileOf(r);
        if (g < 0) continue;
        if (!definedAt.has(g)) definedAt.set(g, new Map());
        const lines = definedAt.get(g);
        for (let j = definitionStart[r]; j < definitionStart[r + 1]; j++)
          if (!lines.has(definitionLines[j])) lines.set(definitionLines[j], r);
      }
    }
    return definedAt.get(f) ?? new Map();
  }
  const isWord = (c) => c !== undefined && /[A-Za-z0-9_$]/.test(c);
  // The text of a line with the names of the calls in it as links.
  function codeLine(text, calls) {
    const cut = text.length > LINE_CHARS ? text.length - LINE_CHARS : 0;
    if (cut) text = text.slice(0, LINE_CHARS);
    const found = [];
    for (const r of calls ?? []) {
      const name = bareName(r);
      if (!name) continue;
      for (let at = text.indexOf(name); at >= 0; at = text.indexOf(name, at + 1))
        if (!isWord(text[at - 1]) && !isWord(text[at + name.length])) found.push([at, at + name.length, r]);
    }
    found.sort((a, b) => a[0] - b[0]);
    const span = element("span", "text");
    let at = 0;
    for (const [from, to, r] of found) {
      if (from < at) continue;
      span.append(text.slice(at, from));
      const a = element("a", "call", text.slice(from, to));
      a.href = address(r);
      span.append(a);
      at = to;
    }
    span.append(text.slice(at));
    if (cut) span.append(element("span", "cut", "\u2026 (" + cut + " more characters)"));
    return span;
  }
  function sourceMessage(text) {
    sourcePane.append(element("p", "message", text));
  }
  let wantedLine = 0, sourceToken = 0;
  function showSource(self) {
    const token = ++sourceToken, f = fileOf(self);
    sourcePane.replaceChildren();
    sourcePane.hidden = sourceKind === 0 || f < 0;
    delete sourcePane.dataset.ready;
    if (sourcePane.hidden) return;
    const head = element("h2");
    head.append(place(f, placeLine[self]));
    sourcePane.append(head);
    if (sourceKind === 2) {
      sourceMessage("The sources (" + sourceTotal + " bytes) were left out of this page: more than a page can hold.");
    } else if (sourceState[f] === 3) {
      sourceMessage(files[f] + " was left out of this page: it is not a regular file inside the source folder.");
    } else if (!hasSource(f)) {
      sourceMessage(files[f] + " could not be read when the page was written.");
    } else {
      const target = wantedLine;
      sourceLines(f).then((lines) => {
        if (token === sourceToken) showCode(self, f, lines, target);
      }, () => {
        if (token === sourceToken) sourceMessage(files[f] + " could not be unpacked.");
      });
      return;
    }
    sourcePane.dataset.ready = "yes";
  }
  // The function's lines: from its definition to the line before the
  // next definition of the file.
  function showCode(self, f, lines, target) {
    const definitions = definitionsIn(f);
    const first = Math.min(Math.max(1, placeLine[self]), Math.max(1, lines.length));
    let last = lines.length;
    for (const line of definitions.keys()) if (line > first && line - 1 < last) last = line - 1;
    while (last > first && !/\S/.test(lines[last - 1] ?? "")) last--;
    if (target > last && target <= lines.length) last = target;
    const callsAt = new Map();
    const linkAt = (line, r) => {
      if (!callsAt.has(line)) callsAt.set(line, []);
      callsAt.get(line).push(r);
    };
    for (let k = calleeStart[self]; k < calleeStart[self + 1]; k++)
      for (let j = callLineStart[k]; j < callLineStart[k + 1]; j++) linkAt(callLines[j], callee[k]);
    // The functions it uses as values are links too.
    for (let k = referencedStart[self]; k < referencedStart[self + 1]; k++)
      for (let j = referenceLineStart[k]; j < referenceLineStart[k + 1]; j++) linkAt(referenceLines[j], referenced[k]);
    const code = element("div", "code");
    const more = element("p", "more");
    let next = first, targetRow = null;
    function add(until) {
      const fragment = document.createDocumentFragment();
      for (; next <= last && next <= until; next++) {
        const row = element("div", "line"), number = element("span", "no");
        const link = place(f, next);
        if (link.nodeType === 1) {
          link.textContent = String(next);
          number.append(link);
        } else {
          number.textContent = String(next);
        }
        row.dataset.line = String(next);
        if (definitions.has(next)) row.classList.add("definition");
        if (next === target) {
          row.classList.add("target");
          targetRow = row;
        }
        row.append(number, codeLine(lines[next - 1] ?? "", callsAt.get(next)));
        fragment.append(row);
      }
      code.append(fragment);
      more.replaceChildren();
      if (next <= last) more.append(button("show " + (last - next + 1) + " more lines", () => add(next + SOURCE_LINES - 1)));
    }
    add(Math.max(first + SOURCE_LINES - 1, target + 20));
    sourcePane.append(code, more);
    if (targetRow) sourcePane.scrollTop = targetRow.offsetTop - sourcePane.clientHeight / 3;
    sourcePane.dataset.ready = "yes";
  }

  // ---- Trees of callers and callees, opened a level at a time ----
  function treeItem(r, up, start, ends) {
    const li = element("li");
    let recursion = false;
    for (let p = up; p; p = p.up) if (p.r === r) recursion = true;
    const kept = [];
    if (!recursion) for (let k = start[r]; k < start[r + 1]; k++) if (ends[k] === r || view.keep(ends[k])) kept.push(k);
    const toggle = element("button", "toggle", kept.length ? "\u25b8" : "");
    toggle.type = "button";
    toggle.disabled = !kept.length;
    li.append(toggle, link(r));
    if (!defined[r]) li.classList.add("library");
    if (recursion) li.append(" ", element("span", "recursion", "\u21bb recursion"));
    else if (kept.length) li.append(" ", element("span", "children", "(" + kept.length + ")"));
    let children = null;
    toggle.addEventListener("click", () => {
      if (children === null) {
        children = element("ul");
        const more = element("div", "more");
        const chain = { r: r, up: up };
        foldedList(children, more, kept.length, (i) => treeItem(ends[kept[i]], chain, start, ends), LIST_LIMIT, 0);
        li.append(children);
        children.after(more);
      } else {
        children.hidden = !children.hidden;
        children.nextSibling.hidden = children.hidden;
      }
      toggle.textContent = children.hidden ? "\u25b8" : "\u25be";
      toggle.setAttribute("aria-expanded", children.hidden ? "false" : "true");
    });
    return li;
  }
  function showTrees(self) {
    for (const [tree, start, ends] of [[callerTree, callerStart, caller], [calleeTree, calleeStart, callee]]) {
      const root = treeItem(self, null, start, ends);
      tree.replaceChildren(root);
      const toggle = root.querySelector("button");
      if (!toggle.disabled) toggle.click();
    }
  }

  function showBrowser(self) {
    current = self;
    pathNote.textContent = "";
    pathTo.value = "";
    showSource(self);
    showTrees(self);
    showReferrers(self);
  }

  // ---- Paths: the shortest ways from one function to another ----
  const seen = new Uint32Array(N), before = new Int32Array(N), blocked = new Uint32Array(N);
  let stamp = 0, blockStamp = 0;
  const nextStamp = (marks, value) => {
    if (value + 1 < 4294967295) return value + 1;
    marks.fill(0);
    return 1;
  };
  // The most steps (calls looked at, functions put on found paths) that the
  // search for the paths after the first may take: each of those is a
  // breadth-first search from a function of the last path, and a long path
  // through a big graph would otherwise hold the page for seconds.
  const PATH_BUDGET = 4000000;
  // One shortest call path by breadth-first search that enters no function
  // marked in blocked and takes no call of blockedEdges; null when there is
  // none, undefined when the budget ran out first.
  function shortest(from, to, blockedEdges, budget) {
    stamp = nextStamp(seen, stamp);
    const queue = [from];
    seen[from] = stamp;
    before[from] = -1;
    for (let q = 0; q < queue.length && seen[to] !== stamp; q++) {
      const r = queue[q];
      const end = calleeStart[r + 1];
      if ((budget.left -= end - calleeStart[r]) < 0) return undefined;
      for (let k = calleeStart[r]; k < end; k++) {
        const c = callee[k];
        if (seen[c] === stamp || blocked[c] === blockStamp || blockedEdges.has(k) || (c !== to && !view.keep(c)))
          continue;
        seen[c] = stamp;
        before[c] = r;
        queue.push(c);
      }
    }
    if (seen[to] !== stamp) return null;
    const path = [];
    for (let r = to; r !== -1; r = before[r]) path.push(r);
    return path.reverse();
  }
  function edgeFrom(a, b) {
    let low = calleeStart[a], high = calleeStart[a + 1];
    while (low < high) {
      const middle = (low + high) >> 1;
      if (callee[middle] < b) low = middle + 1; else high = middle;
    }
    return low;
  }
  // The few shortest paths without a repeated function, by increasing
  // length: each next one the shortest that leaves a found one somewhere
  // (it keeps the found path's first functions, which it may not enter
  // again, and leaves by another call than the found paths that share
  // them). Returns { paths, stopped }: stopped when the budget ran out
  // before the next path was sure; the paths found are right all the same.
  function shortestPaths(from, to, count) {
    blockStamp = nextStamp(blocked, blockStamp);
    const first = shortest(from, to, new Set(), { left: Infinity });
    if (first === null) return { paths: [], stopped: false };
    const found = [first], candidates = [], known = new Set([first.join(",")]), budget = { left: PATH_BUDGET };
    while (found.length < count) {
      const last = found[found.length - 1];
      blockStamp = nextStamp(blocked, blockStamp);
      let sharing = found;  // the found paths that begin as last does, up to its function i
      for (let i = 0; i + 1 < last.length; i++) {
        if (i > 0) blocked[last[i - 1]] = blockStamp;
        sharing = sharing.filter((path) => path.length > i + 1 && path[i] === last[i]);
        const blockedEdges = new Set(sharing.map((path) => edgeFrom(path[i], path[i + 1])));
        const rest = shortest(last[i], to, blockedEdges, budget);
        if (rest === undefined) return { paths: found, stopped: true };
        if (rest === null) continue;
        if ((budget.left -= i + rest.length) < 0) return { paths: found, stopped: true };
        const path = last.slice(0, i).concat(rest), key = path.join(",");
        if (known.has(key)) continue;
        known.add(key);
        candidates.push(path);
      }
      if (!candidates.length) break;
      let best = 0;
      for (let i = 1; i < candidates.length; i++) if (candidates[i].length < candidates[best].length) best = i;
      found.push(candidates.splice(best, 1)[0]);
    }
    return { paths: found, stopped: false };
  }

  const pathSection = element("section");
  pathSection.id = "paths";
  pathSection.hidden = true;
  const pathTitle = element("h1"), pathSummary = element("p"), pathsNote = element("p");
  const pathGraph = document.createElementNS(SVG, "svg");
  const pathList = element("ol");
  pathTitle.id = "paths-title";
  pathSummary.id = "paths-summary";
  pathGraph.id = "paths-graph";
  pathGraph.classList.add("graph");
  pathList.id = "path-list";
  pathsNote.id = "paths-note";
  pathSection.append(pathTitle, pathSummary, pathsNote, pathGraph, pathList);
  byId("function").after(pathSection);

  function svgText(r, x, y, className) {
    const a = document.createElementNS(SVG, "a");
    a.setAttribute("href", address(r));
    const text = document.createElementNS(SVG, "text");
    text.textContent = names[r].length > 26 ? names[r].slice(0, 25) + "\u2026" : names[r];
    const title = document.createElementNS(SVG, "title");
    title.textContent = names[r];
    text.append(title);
    text.setAttribute("x", String(x));
    text.setAttribute("y", String(y));
    if (className) text.classList.add(className);
    a.append(text);
    return a;
  }
  function showPaths(from, to) {
    byId("start").hidden = true;
    byId("function").hidden = true;
    pathSection.hidden = false;
    pathTitle.replaceChildren("How ", link(from), " reaches ", link(to));
    const { paths, stopped } = from === to ? { paths: [], stopped: false } : shortestPaths(from, to, PATHS);
    pathSummary.textContent = paths.length === 0 ? "No call path leads from " + names[from] + " to " + names[to] + "."
      : paths.length === 1 ? "The one shortest call path:" : "The " + paths.length + " shortest call paths, shortest first:";
    pathsNote.textContent = stopped ? "The search for more paths stopped after looking at " + PATH_BUDGET +
      " calls; other paths as short as the last one shown may exist." : "";
    fill(pathList, paths.map((path) => {
      const li = element("li");
      path.forEach((r, i) => {
        if (i) li.append(" \u2192 ");
        li.append(link(r));
      });
      const calls = path.length - 1;
      li.append(" ", element("span", "steps", "(" + calls + (calls === 1 ? " call)" : " calls)")));
      return li;
    }));
    drawPaths(paths, from, to);
    document.title = names[from] + " \u2192 " + names[to] + " \u2013 callview";
  }
  // One row a path, a column a step; a path of more than DRAWN_STEPS
  // functions shows its first ones, how many more, and its last (the list
  // holds it whole). The names' widths are all read before any arrow goes
  // in, so that the page is laid out once, not once a name.
  const DRAWN_STEPS = 40;
  function drawPaths(paths, from, to) {
    const WIDTH = 190, GAP = 40, ROW = 30;
    pathGraph.replaceChildren();
    const drawn = paths.map((path) => path.length <= DRAWN_STEPS ? path
      : path.slice(0, DRAWN_STEPS - 2).concat([-1, path[path.length - 1]]));
    let columns = 1;
    for (const path of drawn) columns = Math.max(columns, path.length);
    const width = columns * WIDTH + (columns - 1) * GAP, height = Math.max(1, paths.length) * ROW + 10;
    pathGraph.setAttribute("viewBox", "0 0 " + width + " " + height);
    pathGraph.setAttribute("width", String(width));
    pathGraph.setAttribute("height", String(height));
    const edges = document.createElementNS(SVG, "g");
    pathGraph.append(edges);
    const rows = drawn.map((path, row) => {
      const y = 10 + row * ROW + ROW / 2;
      const texts = path.map((r, i) => {
        if (r < 0) {
          const more = document.createElementNS(SVG, "text");
          more.classList.add("more");
          more.textContent = "\u2026 " + (paths[row].length - DRAWN_STEPS + 1) + " more \u2026";
          more.setAttribute("x", String(i * (WIDTH + GAP)));
          more.setAttribute("y", String(y + 4));
          pathGraph.append(more);
          return more;
        }
        const a = svgText(r, i * (WIDTH + GAP), y + 4, r === from || r === to ? "self" : defined[r] ? "" : "library");
        pathGraph.append(a);
        return a.firstChild;
      });
      return { y, texts };
    });
    const widths = rows.map(({ texts }) => texts.map((text) => text.getComputedTextLength()));
    const arrows = document.createDocumentFragment();
    rows.forEach(({ y, texts }, row) => {
      for (let i = 0; i + 1 < texts.length; i++) {
        const x1 = i * (WIDTH + GAP) + widths[row][i] + 4, x2 = (i + 1) * (WIDTH + GAP) - 4;
        const line = document.createElementNS(SVG, "path");
        line.setAttribute("d", "M" + x1 + "," + y + " L" + x2 + "," + y + " m-6,-4 l6,4 l-6,4");
        arrows.append(line);
      }
    });
    edges.append(arrows);
  }

  // ---- The start view: entry points by reach, most called, directories ----
  const start = byId("start"), unknownView = element("p"), choices = element("div");
  unknownView.id = "unknown";
  choices.id = "choices";
  let startFilter = null;
  function fillLocatedStart() {
    const key = filters.library + "\n" + filters.directory;
    if (startFilter === key) return;
    startFilter = key;
    let functions = 0;
    for (let r = 0; r < N; r++) functions += defined[r];
    const many = (n, word) => n + " " + word + (n === 1 ? "" : "s");
    const summary = byId("summary");
    summary.textContent = many(N, "name") + ", " + functions + " defined; " +
      many(E, "caller and callee pair") + "; " + many(files.length, "file");
    const columns = element("div", "start-columns");
    start.replaceChildren(summary, unknownView, choices, columns);

    // Entry points grouped by directory, the groups by their best.
    const entries = Array.from(rootReach.keys()).filter((r) => view.keep(r));
    entries.sort((a, b) => rootReach.get(b).nodes - rootReach.get(a).nodes || a - b);
    const groups = new Map();
    for (const r of entries) {
      const d = directoryOf(files[fileOf(r)] ?? "");
      if (!groups.has(d)) groups.set(d, []);
      groups.get(d).push(r);
    }
    const entryBox = element("div");
    entryBox.id = "entry-points";
    entryBox.append(element("h2", "", "Entry points, by the functions they reach (" + entries.length + ")"));
    const groupList = element("div"), groupMore = element("p", "more");
    const groupNames = Array.from(groups.keys());
    foldedList(groupList, groupMore, groupNames.length, (i) => {
      const d = groupNames[i], members = groups.get(d), box = element("div", "group");
      const list = element("ol", "entries"), more = element("p", "more");
      box.append(element("h3", "", (d === "." ? "./" : d + "/") + " (" + members.length + ")"), list, more);
      foldedList(list, more, members.length, (j) => {
        const r = members[j], reach = rootReach.get(r), li = element("li");
        li.append(link(r), " ", element("span", "reach", "reaches " + (reach.estimated ? "about " : "") +
          many(reach.nodes, "function")));
        return li;
      }, START_SHORT, 20);
      return box;
    }, 6, 10);
    entryBox.append(groupList, groupMore);

    const topBox = element("div");
    const top = [];
    for (let r = 0; r < N; r++) if (called[r] > 0 && view.keep(r)) top.push(r);
    top.sort((a, b) => called[b] - called[a] || a - b);
    top.length = Math.min(top.length, SHOWN);
    const topList = element("ol"), topMore = element("p", "more");
    topList.id = "most-called";
    topBox.append(element("h2", "", "Most called, by call lines"), topList, topMore);
    foldedList(topList, topMore, top.length, (i) => counted(top[i], called[top[i]]), TOP_SHORT, 0);

    const directoryBox = element("div");
    const directoryList = element("ul"), directoryMore = element("p", "more");
    directoryList.id = "directories";
    const counts = new Map();
    for (let r = 0; r < N; r++) {
      const f = fileOf(r);
      if (f < 0 || !defined[r]) continue;
      const d = directoryOf(files[f]);
      counts.set(d, (counts.get(d) ?? 0) + 1);
    }
    directoryBox.append(element("h2", "", "Directories, to narrow every view to"), directoryList, directoryMore);
    const narrowTo = [""].concat(directories);
    foldedList(directoryList, directoryMore, narrowTo.length, (i) => {
      const d = narrowTo[i], li = element("li");
      const b = button(d === "" ? "all directories" : d === "." ? "./" : d + "/", () => {
        setDirectory(d);
        follow();
      });
      b.dataset.directory = d;
      if (d === filters.directory) li.classList.add("chosen");
      li.append(b);
      if (d !== "") li.append(" ", element("span", "count", String(counts.get(d) ?? 0)));
      return li;
    }, 16, 0);
    columns.append(entryBox, topBox, directoryBox);
  }
  function showStart() {
    fillLocatedStart();
    document.title = "callview";
    byId("function").hidden = true;
    start.hidden = false;
  }

  // The address: "#NAME" a function, "#NAME:LINE" a function with its
  // source at that line, "#FROM->TO" the paths between two functions; a
  // name that is a whole address wins.
  function route(text) {
    let r = findName(text);
    if (r >= 0) return { kind: "function", r: r, line: 0 };
    const at = /:([0-9]+)$/.exec(text);
    if (at && (r = findName(text.slice(0, at.index))) >= 0) return { kind: "function", r: r, line: Number(at[1]) };
    for (let i = text.indexOf("->"); i >= 0; i = text.indexOf("->", i + 1)) {
      const from = findName(text.slice(0, i)), to = findName(text.slice(i + 2));
      if (from >= 0 && to >= 0) return { kind: "paths", from: from, to: to };
    }
    const [from, to] = functionsNamed(text);
    if (to > from) return { kind: "several", from: from, to: to };
    return { kind: "unknown" };
  }
  // The functions of a name defined in several files: "name (file)" for
  // each, next to one another in byte order.
  function functionsNamed(text) {
    const prefix = text + " (";
    let low = 0, high = N;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (names[middle] < prefix) low = middle + 1; else high = middle;
    }
    let end = low;
    while (end < N && names[end].startsWith(prefix) && bareName(end) === text) end++;
    return [low, end];
  }
  // A name of several functions opens the list of them, the first few at once.
  function showChoices(text, from, to) {
    const list = element("ol"), more = element("p", "more");
    choices.replaceChildren(element("p", "", text + " names " + (to - from) + " functions:"), list, more);
    foldedList(list, more, to - from, (i) => {
      const li = element("li");
      li.append(link(from + i));
      return li;
    }, FILE_LIMIT, 0);
  }
  function follow() {
    let text = null;
    if (location.hash.length > 1) {
      try {
        text = decodeURIComponent(location.hash.slice(1));
      } catch (error) {
        text = location.hash.slice(1);
      }
    }
    const to = text === null ? { kind: "start" } : route(text);
    pathSection.hidden = true;
    unknownView.textContent = to.kind === "unknown" ? "No function named " + text + "." : "";
    choices.replaceChildren();
    wantedLine = to.kind === "function" ? to.line : 0;
    if (to.kind === "function") showFunction(to.r);
    else if (to.kind === "paths") showPaths(to.from, to.to);
    else showStart();
    if (to.kind === "several") showChoices(text, to.from, to.to);
    input.value = "";
    results.replaceChildren();  // the view is what the reader went for
    window.scrollTo(0, 0);
  }
  window.addEventListener("hashchange", follow);
//#endif
  foldedNames();  // made now, so that the first keystroke does not wait for it
  follow();
  document.documentElement.dataset.ready = "yes";
})();
