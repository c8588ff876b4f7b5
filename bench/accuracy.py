#!/usr/bin/env python3
"""Definition names of callscan against Universal Ctags' function definitions.

  accuracy.py --callscan PROGRAM --gas DIR --kernel DIR --sqlite DIR --out FILE
  accuracy.py ... --misses MODE CODEBASE [N]

Run it through bench/accuracy.sh, which fetches the code bases and builds
callscan first. For every code base and every mode of callscan (default,
-d, -m) it compares, file by file, the set of names that callscan gives
definition lines in the file's section with the set of names that ctags
tags as function definitions (--kinds-C=f) in that file. Precision is the
share of callscan's names that ctags has too, recall the share of ctags'
names that callscan has; both are summed over the files (per-file
intersections, summed counts). It also counts the call lines that stand
before the first definition line of a file's section: they have no caller.
The table goes into one section of FILE, the rest of the file is kept.

--misses prints, per file, the names that only ctags finds (with a few
lines of source around each) and those that only callscan finds, at most N
of each per file, and the totals.
"""

import argparse
import datetime
import json
import os
import re
import shlex
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pair_ratio  # noqa: E402

HEADING = "## Definition names against Universal Ctags"

# Modes as (label, callscan options).
MODES = [("default", []), ("-d", ["-d"]), ("-m", ["-m"])]

# Files per callscan or ctags run, well under the argument limit.
CHUNK = 500

TIMEOUT = 600


def log(text):
    print("accuracy: " + text, file=sys.stderr, flush=True)


def c_files(root):
    """The .c files under ROOT, recursively, relative to it, in byte order."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for name in files:
            if name.endswith(".c"):
                found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found, key=lambda path: path.encode())


def sqlite_version(root):
    """The SQLITE_VERSION that sqlite3.c in ROOT defines, or "?"."""
    try:
        with open(os.path.join(root, "sqlite3.c"), encoding="latin-1") as source:
            for line in source:
                found = re.match(r'#define SQLITE_VERSION\s+"([^"]*)"', line)
                if found:
                    return found.group(1)
    except OSError:
        pass
    return "?"


def code_bases(args):
    """(key, label, root, files) for each code base."""
    return [
        ("sqlite", "sqlite3.c %s (better-sqlite3 12.11.1)" % sqlite_version(args.sqlite), args.sqlite,
         ["sqlite3.c"]),
        ("gas", "GNU as (binutils 2.40, `gas/`)", args.gas, c_files(args.gas)),
        ("kernel", "Linux 6.1 `kernel/`", args.kernel, c_files(args.kernel)),
    ]


def chunks(files):
    for start in range(0, len(files), CHUNK):
        yield files[start:start + CHUNK]


def callscan_sections(program, options, root, files):
    """Runs callscan over FILES in ROOT: {file: (definition names, calls
    before the first definition line)}."""
    sections = {}
    for group in chunks(files):
        out = subprocess.run([program] + options + group, cwd=root, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=TIMEOUT).stdout
        names = early = None
        for line in out.decode("latin-1").split("\n"):
            if line.startswith("*"):
                names, early = sections.setdefault(line[1:], (set(), [0]))
                seen_definition = bool(names)
            elif names is None or not line:
                continue
            elif line.startswith("\t"):
                if not seen_definition:
                    early[0] += 1
            else:
                names.add(line)
                seen_definition = True
    return {path: (names, early[0]) for path, (names, early) in sections.items()}


def ctags_definitions(root, files):
    """{file: {name: first line}} of ctags' function definitions."""
    tags = {path: {} for path in files}
    for group in chunks(files):
        out = subprocess.run(["ctags", "--output-format=json", "--language-force=C", "--kinds-C=f",
                              "--fields=+n", "-f", "-"] + group, cwd=root, stdin=subprocess.DEVNULL,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=TIMEOUT).stdout
        for line in out.decode("latin-1").splitlines():
            tag = json.loads(line)
            if tag.get("_type") != "tag":
                continue
            names = tags.setdefault(tag["path"], {})
            line_number = tag.get("line", 0)
            if tag["name"] not in names or line_number < names[tag["name"]]:
                names[tag["name"]] = line_number
    return tags


def has_option(program, option):
    """Whether callscan knows OPTION: it reports unknown ones on stderr."""
    result = subprocess.run([program, option, os.devnull], capture_output=True, timeout=60)
    return b"Unknown option" not in result.stderr


def compare(sections, tags, files):
    """(callscan names, ctags names, common names, early calls), summed."""
    ours = theirs = common = early = 0
    for path in files:
        names, calls = sections.get(path, (set(), 0))
        reference = set(tags.get(path, ()))
        ours += len(names)
        theirs += len(reference)
        common += len(names & reference)
        early += calls
    return ours, theirs, common, early


def ratio(part, whole):
    return "%.3f" % (part / whole) if whole else "-"


def replace_section(text, body, heading=HEADING):
    """TEXT with its section under HEADING (or the heading given) replaced
    by BODY (which starts with the heading), or with BODY added at the
    end."""
    lines = text.split("\n")
    start = next((i for i, line in enumerate(lines) if line == heading), None)
    if start is None:
        return text.rstrip("\n") + "\n\n" + body
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    rest = "\n".join(lines[end:])
    return "\n".join(lines[:start]) + "\n" + body + ("\n" + rest if rest else "")


def section_of(text, heading=HEADING):
    """The section under HEADING (or the heading given) in TEXT, or ""; bench.py keeps it."""
    lines = text.split("\n")
    start = next((i for i, line in enumerate(lines) if line == heading), None)
    if start is None:
        return ""
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("## ")), len(lines))
    return "\n".join(lines[start:end]).rstrip("\n") + "\n"


def tool_version(argv):
    try:
        first = subprocess.run(argv, capture_output=True, text=True).stdout.splitlines()[0]
        return first.split(",")[0].strip()
    except (OSError, IndexError):
        return "?"


def work_tree_commit():
    """The commit of the work tree, with "+changes" when files other than
    the results differ from it."""
    here = os.path.dirname(os.path.abspath(__file__))
    git = lambda *argv: subprocess.run(["git"] + list(argv), capture_output=True, text=True, cwd=here).stdout
    commit = git("rev-parse", "--short", "HEAD").strip() or "?"
    changed = git("status", "--porcelain", "--untracked-files=no", "--", ":/", ":(exclude,top)bench/RESULTS.md")
    return commit + ("+changes" if changed.strip() else "")


def table(args):
    modes = [(label, options, has_option(args.callscan, options[0]) if options else True)
             for label, options in MODES]
    rows = []
    counts = []
    for key, label, root, files in code_bases(args):
        log("%s: ctags over %d files" % (key, len(files)))
        tags = ctags_definitions(root, files)
        row = [label, str(len(files))]
        early_cells = []
        count_cells = []
        for mode, options, known in modes:
            if not known:
                row.append("n/a")
                early_cells.append("n/a")
                count_cells.append("n/a")
                continue
            log("%s: callscan %s" % (key, mode))
            ours, theirs, common, early = compare(callscan_sections(args.callscan, options, root, files),
                                                  tags, files)
            row.append("%s / %s" % (ratio(common, ours), ratio(common, theirs)))
            early_cells.append(str(early))
            count_cells.append("%d / %d" % (ours, common))
            theirs_total = theirs
        rows.append(row + [" / ".join(early_cells)])
        counts.append([label, str(theirs_total)] + count_cells)

    labels = [label for label, _, _ in modes]
    commit = work_tree_commit()
    out = [HEADING, "",
           "Written by `bench/accuracy.sh` on %s, callscan of commit %s; %s."
           % (datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"), commit,
              tool_version(["ctags", "--version"])),
           "",
           "Per file, the names that `callscan` gives definition lines in the file's section against the "
           "function definitions that `ctags --output-format=json --language-force=C --kinds-C=f` finds "
           "in it (names taken once per file); precision and recall are summed over the files. Files: "
           "every `.c` file under `gas/` and under `kernel/`, recursively; the one `sqlite3.c`. The last "
           "column counts the call lines before the first definition line of a file's section. "
           "Targets of `-m`: precision and recall at least 0.98, no early call line.",
           ""]
    head = ["code base", "files"] + ["%s: precision / recall" % label for label in labels] + \
           ["early call lines (%s)" % " / ".join(labels)]
    out += markdown(head, rows)
    out += ["", "Names per mode: callscan's / in common with ctags.", ""]
    out += markdown(["code base", "ctags names"] + labels, counts)
    if modes[-1][2]:
        out += ["", *speed_table(args)]
    body = "\n".join(out) + "\n"

    try:
        with open(args.out) as existing:
            text = existing.read()
    except FileNotFoundError:
        text = ""
    with open(args.out, "w") as result:
        result.write(replace_section(text, body) if text else body)
    sys.stdout.write(body)
    log("wrote %s" % args.out)


def speed_table(args):
    """Paired timings of callscan -m over every .c file of the whole kernel
    against the default mode and against cat, all writing to /dev/null."""
    root = os.path.dirname(os.path.abspath(args.kernel))
    listing = os.path.join(os.path.dirname(root), "c-files.txt")
    xargs = "xargs -a %s " % shlex.quote(listing)
    todays = xargs + shlex.quote(args.callscan) + " -m >/dev/null 2>/dev/null"
    program = shlex.quote(args.callscan)
    one_thread = xargs + program + " -j1 -m >/dev/null 2>/dev/null"
    pairs = [(todays, "callscan -m / callscan", xargs + program + " >/dev/null 2>/dev/null", "at most 1.3"),
             (one_thread, "callscan -j1 -m / callscan -j1", xargs + program + " -j1 >/dev/null 2>/dev/null",
              "at most 1.3"),
             (todays, "callscan -m / cat", xargs + "cat >/dev/null", "")]
    rows = []
    for command, label, other, target in pairs:
        log("speed: %s" % label)
        result = pair_ratio.measure(command, other, pairs=9, warmup=1, cwd=root)
        rows.append([label, "%.3f" % result["ratio_median"],
                     "%.3f - %.3f" % (result["ratio_min"], result["ratio_max"]), str(result["pairs"]), target])
    with open(listing) as names:
        count = len(names.read().split())
    return ["Speed of `-m` over all %d `.c` files of the kernel (wall time, paired runs alternated after a "
            "warm-up, every command writing to `/dev/null`):" % count, ""] + \
        markdown(["ratio", "median", "range", "pairs", "target"], rows)


def markdown(head, rows):
    lines = ["| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    return lines + ["| " + " | ".join(row) + " |" for row in rows]


def first_call_line(source, name):
    """The first line of SOURCE where NAME is followed by "(", or 0."""
    found = re.search(r"\b%s\s*\(" % re.escape(name), source)
    return source.count("\n", 0, found.start()) + 1 if found else 0


def misses(args):
    mode, key = args.misses[0], args.misses[1]
    limit = int(args.misses[2]) if len(args.misses) > 2 else 10
    options = dict(MODES).get(mode)
    if options is None:
        sys.exit("accuracy: MODE is one of %s" % ", ".join(label for label, _ in MODES))
    bases = {base[0]: base for base in code_bases(args)}
    if key not in bases:
        sys.exit("accuracy: CODEBASE is one of %s" % ", ".join(bases))
    if options and not has_option(args.callscan, options[0]):
        sys.exit("accuracy: %s does not know %s" % (args.callscan, mode))
    _, _, root, files = bases[key]
    tags = ctags_definitions(root, files)
    sections = callscan_sections(args.callscan, options, root, files)
    total_missed = total_extra = 0
    worst = []
    for path in files:
        names = sections.get(path, (set(), 0))[0]
        reference = tags.get(path, {})
        missed = sorted(set(reference) - names, key=lambda name: reference[name])
        extra = sorted(names - set(reference))
        if not missed and not extra:
            continue
        total_missed += len(missed)
        total_extra += len(extra)
        worst.append((len(missed) + len(extra), path))
        with open(os.path.join(root, path), encoding="latin-1") as source_file:
            source = source_file.read()
        lines = source.split("\n")
        print("== %s: %d only in ctags, %d only in callscan" % (path, len(missed), len(extra)))
        for name in missed[:limit]:
            number = reference[name]
            print("-- only ctags: %s  %s:%d" % (name, path, number))
            for at in range(max(1, number - args.context), min(len(lines), number + args.context) + 1):
                print("   %6d%s %s" % (at, ">" if at == number else " ", lines[at - 1][:160]))
        if len(missed) > limit:
            print("-- ... %d more only in ctags" % (len(missed) - limit))
        for name in extra[:limit]:
            number = first_call_line(source, name)
            where = "%s:%d" % (path, number) if number else path
            text = lines[number - 1].strip()[:120] if number else ""
            print("++ only callscan: %s  %s  %s" % (name, where, text))
        if len(extra) > limit:
            print("++ ... %d more only in callscan" % (len(extra) - limit))
    print("== total: %d names only in ctags, %d only in callscan, in %d of %d files"
          % (total_missed, total_extra, len(worst), len(files)))
    if len(worst) > 1:
        print("== most differences: " + ", ".join("%s (%d)" % (path, count)
                                                  for count, path in sorted(worst, key=lambda w: -w[0])[:10]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--callscan", required=True, help="the callscan program")
    parser.add_argument("--gas", required=True, help="the gas/ folder of binutils 2.40")
    parser.add_argument("--kernel", required=True, help="the kernel/ folder of Linux 6.1")
    parser.add_argument("--sqlite", required=True, help="the folder that holds sqlite3.c")
    parser.add_argument("--out", required=True, help="the results file whose section is rewritten")
    parser.add_argument("--context", type=int, default=2, help="lines of source before and after a miss")
    # Last, since it takes the rest of the arguments: MODE may be -d or -m.
    parser.add_argument("--misses", nargs=argparse.REMAINDER, metavar="MODE CODEBASE [N]",
                        help="print the differing names instead of the table")
    args = parser.parse_args()
    args.callscan = os.path.abspath(args.callscan)
    if args.misses is not None and not 2 <= len(args.misses) <= 3:
        parser.error("--misses takes MODE CODEBASE [N]")
    if args.misses:
        misses(args)
    else:
        table(args)


if __name__ == "__main__":
    main()
