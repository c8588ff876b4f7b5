#!/usr/bin/env python3
"""The benchmark suite: measures the programs and writes RESULTS.md.

  bench.py --build DIR --out FILE [--quick] [--corpus DIR] [--data DIR]

Run it through bench/run.sh, which builds the programs and installs the
tools first. The full run measures callscan over the Linux kernel against
cat, Universal Ctags and GNU cflow, the report programs over the kernel's
call list against sort, and every program on synthetic inputs of sizes 1x,
2x, 4x and 8x. --quick runs small synthetic sizes once each, without the
kernel, and asserts nothing about time: it keeps the scripts working.
"""

import argparse
import datetime
import hashlib
import json
import math
import os
import platform
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accuracy  # noqa: E402
import pair_ratio  # noqa: E402

BENCH_DIR = os.path.dirname(os.path.abspath(__file__))
GENERATOR = os.path.join(BENCH_DIR, "gen_synthetic.py")

# The report programs and the options measured, as (label, program, args).
# Sections that scripts of their own write (bench/located.sh,
# bench/plain_against.sh).
LOCATED_HEADING = "## Report programs on the located kernel list"
PLAIN_AGAINST_HEADING = "## Plain lists against the build before"
KINDS_HEADING = "## callscan -m -n: macros, references and a configuration"  # bench/kinds.sh
AMBIGUOUS_HEADING = "## Ambiguous calls with many candidates"  # bench/ambiguous_growth.sh

REPORTS = [
    ("callnest -s", "callnest", ["-s"]),
    ("filexref", "filexref", []),
    ("filexref -d", "filexref", ["-d"]),
    ("calledby", "calledby", []),
    ("calldot", "calldot", []),
]
# Plain callnest repeats shared subtrees, so it is measured only on shapes
# without them.
PLAIN_CALLNEST = ("callnest", "callnest", [])
SHAPES = ["mixed", "ascending", "chain", "wide", "tree"]
PLAIN_CALLNEST_SHAPES = ["ascending", "chain", "wide", "tree"]

# The text stream's fixed read buffer.
READ_BUFFER_KB = 256

# Targets.
CALLSCAN_OVER_CAT = 1.0
CALLSCAN_THREADS_OVER_CAT = 0.25
CTAGS_OVER_CALLSCAN = 50.0
REPORT_OVER_SORT = 1.0
REPORT_MEMORY_OVER_INPUT = 3.0
CALLVIEW_OVER_CALLEDBY = 2.0


def log(text):
    sys.stderr.write("bench: %s\n" % text)
    sys.stderr.flush()


def quote(words):
    return " ".join(shlex.quote(w) for w in words)


class Suite:
    def __init__(self, args):
        self.quick = args.quick
        self.bin = os.path.join(os.path.abspath(args.build), "bin")
        self.out_path = args.out
        self.corpus = args.corpus
        self.data = args.data
        self.lines = []
        self.missed = []
        self.timeout = 60 if self.quick else 600

    # ---- helpers ----------------------------------------------------------

    def program(self, name):
        path = os.path.join(self.bin, name)
        return path if os.access(path, os.X_OK) else None

    def emit(self, text=""):
        self.lines.append(text)

    def table(self, header, rows):
        self.emit("| " + " | ".join(header) + " |")
        self.emit("|" + "|".join("---" for _ in header) + "|")
        for row in rows:
            self.emit("| " + " | ".join(str(cell) for cell in row) + " |")
        self.emit()

    def check(self, holds, what):
        if not holds and not self.quick:
            self.missed.append(what)
        return "holds" if holds else "**missed**"

    def peak(self, command, cwd=None):
        """Runs a shell command (a string) or a program (an argument list,
        output dropped) under /usr/bin/time -v: (wall s, peak RSS KB), or
        (None, None) when it runs out of time."""
        argv = ["bash", "-c", command] if isinstance(command, str) else list(command)
        with tempfile.NamedTemporaryFile("r", suffix=".time") as report:
            start = time.perf_counter()
            try:
                status = subprocess.run(["/usr/bin/time", "-v", "-o", report.name] + argv, cwd=cwd,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL if argv[0] != "bash" else None,
                                        stderr=subprocess.DEVNULL if argv[0] != "bash" else None,
                                        timeout=self.timeout).returncode
            except subprocess.TimeoutExpired:
                return None, None
            wall = time.perf_counter() - start
            if status != 0:
                raise SystemExit("bench: command failed with status %d: %s" % (status, argv[:3]))
            rss = None
            for line in report.read().splitlines():
                if "Maximum resident set size" in line:
                    rss = int(line.split(":")[1])
            return wall, rss

    def hyperfine(self, commands, runs, warmup, cwd=None):
        """Each command's median, spread and range from hyperfine, in s."""
        with tempfile.NamedTemporaryFile("r", suffix=".json") as export:
            argv = ["hyperfine", "--style", "none", "--runs", str(runs), "--warmup", str(warmup),
                    "--export-json", export.name]
            subprocess.run(argv + [c for _, c in commands], cwd=cwd, check=True,
                           stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
            results = json.load(export)["results"]
        figures = {}
        for (label, _), result in zip(commands, results):
            figures[label] = {
                "median": result["median"],
                "stddev": result.get("stddev") or 0.0,
                "min": result["min"],
                "max": result["max"],
            }
        return figures

    # ---- sections ---------------------------------------------------------

    def machine(self):
        cpu = "unknown"
        try:
            with open("/proc/cpuinfo") as info:
                for line in info:
                    if line.startswith("model name"):
                        cpu = line.split(":", 1)[1].strip()
                        break
        except OSError:
            pass
        versions = []
        for tool, flag in [("hyperfine", "--version"), ("ctags", "--version"), ("cflow", "--version")]:
            if shutil.which(tool):
                first = subprocess.run([tool, flag], capture_output=True, text=True).stdout.splitlines()
                versions.append(first[0] if first else tool)
        self.emit("## Machine")
        self.emit()
        self.emit("- Date: %s" % datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"))
        self.emit("- CPU: %s; `nproc`: %d" % (cpu, os.cpu_count() or 0))
        self.emit("- System: %s %s" % (platform.system(), platform.release()))
        self.emit("- Tools: %s" % "; ".join(versions))
        self.emit("- Mode: %s" % ("quick (small synthetic sizes, one run each, no kernel, no targets checked)"
                                  if self.quick else "full"))
        self.emit()

    def programs_present(self):
        programs = ["callscan", "callnest", "filexref", "calledby", "calldot", "callview"]
        present = [p for p in programs if self.program(p)]
        missing = [p for p in programs if not self.program(p)]
        self.emit("Programs measured: %s." % ", ".join("`%s`" % p for p in present))
        if missing:
            self.emit("Skipped, not built in `%s`: %s." % (self.bin, ", ".join("`%s`" % p for p in missing)))
        self.emit()

    def kernel_callscan(self):
        callscan = self.program("callscan")
        root = os.path.join(self.corpus, "linux")
        listing = os.path.join(self.corpus, "c-files.txt")
        with open(listing) as f:
            files = f.read().split()
        total = sum(os.path.getsize(os.path.join(root, name)) for name in files)
        mb = total / 1e6
        self.emit("## callscan over the kernel")
        self.emit()
        self.emit("Corpus: Debian's `linux-source-6.1`, %d `.c` files, %.1f MB, warm page cache. "
                  "The file list goes to every command through `xargs -a LIST` (it splits the list "
                  "into several runs under the argument limit; joined call lists of several runs "
                  "equal one run's, checked below)." % (len(files), mb))
        self.emit()

        xargs = "xargs -a %s " % shlex.quote(listing)
        scan = xargs + shlex.quote(callscan)
        commands = [
            ("cat", xargs + "cat >/dev/null"),
            ("callscan -j 1", scan + " -j 1 >/dev/null 2>/dev/null"),
            ("callscan", scan + " >/dev/null 2>/dev/null"),
        ]
        log("kernel: hyperfine cat and callscan")
        figures = self.hyperfine(commands, runs=10, warmup=2, cwd=root)
        ctags = shutil.which("ctags")
        if ctags:
            log("kernel: hyperfine ctags -x")
            ctags_command = ("ctags -x", xargs + "ctags -x >/dev/null 2>/dev/null")
            figures.update(self.hyperfine([ctags_command], runs=3, warmup=1, cwd=root))
        rows = []
        for label, figure in figures.items():
            rows.append([label, "%.3f" % figure["median"], "%.3f" % figure["stddev"],
                         "%.3f - %.3f" % (figure["min"], figure["max"]), "%.0f" % (mb / figure["median"])])
        self.emit("Each command alone (hyperfine); `callscan` without `-j` runs one thread for each "
                  "processor it may run on:")
        self.emit()
        self.table(["command", "median s", "spread (stddev) s", "range s", "MB/s"], rows)

        # The fair floor is reading the bytes, so both sides write to /dev/null;
        # the pipe rows keep the older pairing, where cat also pays for pushing
        # the whole corpus through a pipe.
        piped = [
            ("cat", xargs + "cat | cat >/dev/null"),
            ("callscan -j 1", scan + " -j 1 2>/dev/null | cat >/dev/null"),
            ("callscan", scan + " 2>/dev/null | cat >/dev/null"),
        ]
        pairings = [
            ("callscan -j 1 / cat, both to /dev/null", commands[1][1], commands[0][1], CALLSCAN_OVER_CAT),
            ("callscan / cat, both to /dev/null", commands[2][1], commands[0][1], CALLSCAN_THREADS_OVER_CAT),
            ("callscan / callscan -j 1, both to /dev/null", commands[2][1], commands[1][1], None),
            ("callscan -j 1 / cat, both into a pipe", piped[1][1], piped[0][1], None),
            ("callscan / cat, both into a pipe", piped[2][1], piped[0][1], None),
        ]
        # xargs splits the list into several runs, each starting its threads
        # anew; one run over all files shows the threads without that, when
        # the argument limit allows it.
        argument_bytes = sum(len(name) + 1 + 8 for name in files)
        if argument_bytes < os.sysconf("SC_ARG_MAX") - 65536:
            every = " $(cat %s)" % shlex.quote(listing)
            one_cat = "cat" + every + " >/dev/null"
            one_scan = shlex.quote(callscan) + every + " >/dev/null 2>/dev/null"
            one_scan_single = shlex.quote(callscan) + " -j 1" + every + " >/dev/null 2>/dev/null"
            pairings += [
                ("one run: callscan -j 1 / cat, both to /dev/null", one_scan_single, one_cat, None),
                ("one run: callscan / cat, both to /dev/null", one_scan, one_cat, None),
                ("one run: callscan / callscan -j 1", one_scan, one_scan_single, None),
            ]
        ratio_rows = []
        for label, command_a, command_b, target in pairings:
            log("kernel: pairs %s" % label)
            pair = pair_ratio.measure(command_a, command_b, pairs=7, warmup=1, cwd=root)
            verdict = ""
            if target is not None:
                verdict = "at most %.2f: %s" % (target, self.check(pair["ratio_median"] <= target,
                                                                 "%s at most %.2f" % (label, target)))
            ratio_rows.append([label, "%.3f" % pair["ratio_median"],
                               "%.3f - %.3f" % (pair["ratio_min"], pair["ratio_max"]), pair["pairs"], verdict])
        if ctags:
            log("kernel: pairs ctags/callscan")
            versus_ctags = pair_ratio.measure(ctags_command[1], commands[2][1], pairs=5, warmup=1, cwd=root)
            ratio_rows.append(["ctags -x / callscan", "%.1f" % versus_ctags["ratio_median"],
                               "%.1f - %.1f" % (versus_ctags["ratio_min"], versus_ctags["ratio_max"]),
                               versus_ctags["pairs"],
                               "at least %.0f: %s" % (CTAGS_OVER_CALLSCAN,
                                                      self.check(versus_ctags["ratio_median"] >= CTAGS_OVER_CALLSCAN,
                                                                 "callscan at least %.0fx faster than ctags" % CTAGS_OVER_CALLSCAN))])
        else:
            self.emit("Universal Ctags is not installed: skipped.")
            self.emit()
        self.emit("Paired runs, alternated after a warm-up; the ratio is taken pair by pair:")
        self.emit()
        self.table(["ratio", "median", "range", "pairs", "target"], ratio_rows)

        self.kernel_memory_and_joining(callscan, root, files)
        self.kernel_cflow(callscan, root, files)

    def kernel_memory_and_joining(self, callscan, root, files):
        log("kernel: memory over growing parts of the corpus")
        rows = []
        true = shutil.which("true")
        for count in sorted({min(count, len(files)) for count in [1000, 8000, len(files)]}):
            part = files[:count]
            # One thread: with more, each holds its own buffer and files waiting.
            wall, rss = self.peak([callscan, "-j1"] + part, cwd=root)
            _, argv_rss = self.peak([true] + part, cwd=root)
            rows.append([count, "%.3f" % wall, rss, argv_rss, rss - argv_rss])
        # The argument vector is part of the process's memory: what the same
        # vector costs true is taken off. A larger file fills more of the
        # fixed read buffer; beyond that nothing may grow with the files.
        growth_kb = rows[-1][4] - rows[0][4]
        flat = growth_kb <= READ_BUFFER_KB + 64
        self.emit("Peak memory of one callscan run over the first N files, all in one argv, less what "
                  "`true` takes with the same argv: it grows by %d KB from the first to the last row "
                  "(the %d KB read buffer fills up with larger files): flat: %s."
                  % (growth_kb, READ_BUFFER_KB, self.check(flat, "callscan memory flat")))
        self.emit()
        self.table(["files", "wall s", "callscan peak RSS KB", "true, same argv, KB", "difference KB"], rows)

        log("kernel: joined call lists equal one run")
        with tempfile.NamedTemporaryFile("w", suffix=".list") as listing:
            listing.write("\n".join(files) + "\n")
            listing.flush()
            one = subprocess.run("%s $(cat %s) 2>/dev/null | sha256sum" % (shlex.quote(callscan), shlex.quote(listing.name)),
                                 shell=True, cwd=root, capture_output=True, text=True, executable="/bin/bash").stdout
            split = subprocess.run("xargs -a %s %s 2>/dev/null | sha256sum" % (shlex.quote(listing.name), shlex.quote(callscan)),
                                   shell=True, cwd=root, capture_output=True, text=True, executable="/bin/bash").stdout
            runs = subprocess.run("xargs -a %s echo | wc -l" % shlex.quote(listing.name), shell=True, cwd=root,
                                  capture_output=True, text=True).stdout.strip()
        self.emit("The call list of one run over all files and the joined lists of the %s runs that "
                  "`xargs` makes are byte for byte equal: %s." % (runs, self.check(one == split, "joined call lists")))
        self.emit()

    def kernel_cflow(self, callscan, root, files):
        if not shutil.which("cflow"):
            self.emit("GNU cflow is not installed: skipped.")
            self.emit()
            return
        part = [f for f in files if f.startswith("kernel/") or f.startswith("fs/")]
        size = sum(os.path.getsize(os.path.join(root, f)) for f in part) / 1e6
        with tempfile.NamedTemporaryFile("w", suffix=".list") as listing:
            listing.write("\n".join(part) + "\n")
            listing.flush()
            # cflow builds one graph of all its files, so it gets them in one argv.
            args = "$(cat %s)" % shlex.quote(listing.name)
            cflow = "cflow -x %s >/dev/null 2>/dev/null" % args
            scan = "%s %s >/dev/null 2>/dev/null" % (shlex.quote(callscan), args)
            log("kernel: cflow over kernel/ and fs/")
            figures = self.hyperfine([("cflow -x", cflow), ("callscan", scan)], runs=3, warmup=1, cwd=root)
            pairs = pair_ratio.measure(cflow, scan, pairs=5, warmup=0, cwd=root)
        self.emit("GNU cflow grows faster than its input, so it runs over the subtrees kernel/ and fs/ "
                  "only: %d files, %.1f MB, all in one argv (cflow links calls across its files)." % (len(part), size))
        self.emit()
        self.table(["command", "median s", "spread (stddev) s", "MB/s"],
                   [[label, "%.3f" % f["median"], "%.3f" % f["stddev"], "%.0f" % (size / f["median"])]
                    for label, f in figures.items()])
        self.table(["ratio", "median", "range", "pairs"],
                   [["cflow -x / callscan", "%.0f" % pairs["ratio_median"],
                     "%.0f - %.0f" % (pairs["ratio_min"], pairs["ratio_max"]), pairs["pairs"]]])

    def kernel_reports(self):
        callscan = self.program("callscan")
        root = os.path.join(self.corpus, "linux")
        listing = os.path.join(self.corpus, "c-files.txt")
        calls = os.path.join(self.data, "kernel-calls.txt")
        log("kernel: writing the call list")
        subprocess.run("xargs -a %s %s >%s 2>/dev/null" % (shlex.quote(listing), shlex.quote(callscan), shlex.quote(calls)),
                       shell=True, cwd=root, check=True)
        size = os.path.getsize(calls)
        with open(calls, "rb") as f:
            line_count = sum(1 for _ in f)
        self.emit("## Report programs over the kernel's call list")
        self.emit()
        self.emit("The call list of all kernel files: %.1f MB, %d lines. The floor is `LC_ALL=C sort` "
                  "of the same list. Plain `callnest` is measured on the synthetic series only." % (size / 1e6, line_count))
        self.emit()
        sort = "LC_ALL=C sort %s >/dev/null" % shlex.quote(calls)
        rows = []
        sort_wall, sort_rss = self.peak(sort)
        rows.append(["LC_ALL=C sort", "-", "-", "%.3f" % sort_wall, "%.1f" % (sort_rss / 1024), "%.2f" % (sort_rss * 1024 / size), "-"])
        skipped = []
        for label, name, args in REPORTS:
            path = self.program(name)
            if not path:
                skipped.append(label)
                continue
            command = "%s %s >/dev/null 2>/dev/null" % (quote([path] + args), shlex.quote(calls))
            log("kernel: %s" % label)
            figure = self.hyperfine([(label, command)], runs=5, warmup=1)[label]
            pairs = pair_ratio.measure(command, sort, pairs=5, warmup=1)
            wall, rss = self.peak(command)
            memory_ratio = rss * 1024 / size
            target = "time %s, memory %s" % (
                self.check(pairs["ratio_median"] <= REPORT_OVER_SORT, "%s at most the time of sort" % label),
                self.check(memory_ratio <= REPORT_MEMORY_OVER_INPUT, "%s memory at most 3x the call list" % label))
            rows.append([label, "%.3f" % figure["median"], "%.3f" % figure["stddev"], "%.3f" % wall,
                         "%.1f" % (rss / 1024), "%.2f" % memory_ratio,
                         "%.2f (%.2f - %.2f); %s" % (pairs["ratio_median"], pairs["ratio_min"], pairs["ratio_max"], target)])
        self.table(["command", "median s", "spread s", "wall s (time -v)", "peak RSS MB", "RSS / list size",
                    "time / sort, paired; target"], rows)
        if skipped:
            self.emit("Skipped, not built: %s." % ", ".join("`%s`" % s for s in skipped))
            self.emit()

    def kernel_callview(self):
        """The page for the kernel's call list: its write time against
        calledby's on the same list (paired), and its size against the
        list's."""
        callview, calledby = self.program("callview"), self.program("calledby")
        if not callview or not calledby:
            return
        calls = os.path.join(self.data, "kernel-calls.txt")
        size = os.path.getsize(calls)
        log("kernel: callview")
        with tempfile.NamedTemporaryFile(suffix=".html") as page:
            subprocess.run([callview, calls], stdout=page, stdin=subprocess.DEVNULL, check=True)
            page_size = os.path.getsize(page.name)
        command = "%s %s >/dev/null" % (shlex.quote(callview), shlex.quote(calls))
        pairs = pair_ratio.measure(command, "%s %s >/dev/null" % (shlex.quote(calledby), shlex.quote(calls)),
                                   pairs=7, warmup=1)
        wall, rss = self.peak(command)
        self.emit("## callview over the kernel's call list")
        self.emit()
        self.emit("The page for the whole list, against `calledby` on the same list (paired runs).")
        self.emit()
        self.table(["page MB", "page / list size", "callview median s", "calledby median s",
                    "callview / calledby, paired", "peak RSS MB", "targets"],
                   [["%.1f" % (page_size / 1e6), "%.2f" % (page_size / size), "%.3f" % pairs["a_median_s"],
                     "%.3f" % pairs["b_median_s"],
                     "%.2f (%.2f - %.2f)" % (pairs["ratio_median"], pairs["ratio_min"], pairs["ratio_max"]),
                     "%.1f" % (rss / 1024 if rss else 0),
                     "time %s, size %s" % (
                         self.check(pairs["ratio_median"] <= CALLVIEW_OVER_CALLEDBY,
                                    "callview at most 2x the time of calledby"),
                         self.check(page_size <= size, "callview's page no larger than the call list"))]])

    # ---- synthetic series -------------------------------------------------

    def scales(self):
        return [0.05, 0.1, 0.2, 0.4] if self.quick else [1, 2, 4, 8]

    def scale_label(self, scale):
        return ("%gx" % scale) if not self.quick else ("%g" % scale)

    def generate_calls(self, shape, scale):
        path = os.path.join(self.data, "calls-%s-%g.txt" % (shape, scale))
        if not os.path.exists(path):
            subprocess.run([sys.executable, GENERATOR, "calls", shape, str(scale), path + ".tmp"], check=True)
            os.replace(path + ".tmp", path)
        return path

    def generate_sources(self, scale):
        folder = os.path.join(self.data, "sources-%g" % scale)
        if not os.path.exists(os.path.join(folder, "files.txt")):
            shutil.rmtree(folder, ignore_errors=True)
            subprocess.run([sys.executable, GENERATOR, "c", str(scale), folder], check=True)
        return folder

    def series_run(self, command, cwd=None):
        """Output bytes, median wall s and highest peak RSS KB of a command."""
        counted = subprocess.run("%s | wc -c" % command, shell=True, cwd=cwd, capture_output=True, text=True,
                                 executable="/bin/bash", timeout=self.timeout)
        out_bytes = int(counted.stdout.strip() or 0)
        walls, peaks = [], []
        for _ in range(1 if self.quick else 3):
            wall, rss = self.peak(command + " >/dev/null", cwd=cwd)
            if wall is None:
                return out_bytes, None, None
            walls.append(wall)
            peaks.append(rss)
        return out_bytes, statistics.median(walls), max(peaks)

    def series_table(self, title, measurements):
        """measurements: (scale, input bytes, output bytes, wall, rss)."""
        rows = []
        for scale, in_bytes, out_bytes, wall, rss in measurements:
            if wall is None:
                rows.append([self.scale_label(scale), in_bytes, out_bytes, "timeout", "-", "-", "-"])
                continue
            rows.append([self.scale_label(scale), in_bytes, out_bytes, "%.3f" % wall,
                         "%.1f" % (wall * 1e9 / max(1, in_bytes + out_bytes)), "%.1f" % (rss / 1024),
                         "%.2f" % (rss * 1024 / max(1, in_bytes))])
        growth = "-"
        first, last = measurements[0], measurements[-1]
        if first[3] and last[3] and first[3] > 0:
            size_ratio = (last[1] + last[2]) / max(1, first[1] + first[2])
            if size_ratio > 1:
                growth = "%.2f" % (math.log(last[3] / first[3]) / math.log(size_ratio))
        self.emit("%s; time grows as size^%s from the smallest to the largest size (1 is linear):" % (title, growth))
        self.emit()
        self.table(["size", "input bytes", "output bytes", "wall s", "ns per byte in+out", "peak RSS MB",
                    "RSS / input"], rows)

    def synthetic(self):
        self.emit("## Synthetic series")
        self.emit()
        self.emit("Inputs from `bench/gen_synthetic.py` (fixed seed). Each size is run %s; the wall time is "
                  "the median, the memory the highest peak. A cost per byte of input plus output that stays "
                  "level shows linear growth, one that climbs slowly n log n."
                  % ("once" if self.quick else "three times"))
        self.emit()
        callscan = self.program("callscan")
        if callscan:
            measurements = []
            for scale in self.scales():
                folder = self.generate_sources(scale)
                with open(os.path.join(folder, "files.txt")) as f:
                    files = f.read().split()
                in_bytes = sum(os.path.getsize(os.path.join(folder, name)) for name in files)
                log("synthetic: callscan at %g" % scale)
                command = "xargs -a files.txt %s 2>/dev/null" % shlex.quote(callscan)
                out_bytes, wall, rss = self.series_run(command, cwd=folder)
                measurements.append((scale, in_bytes, out_bytes, wall, rss))
            self.series_table("### callscan, C sources (many files and definitions)", measurements)

        for label, name, args in REPORTS + [PLAIN_CALLNEST]:
            path = self.program(name)
            if not path:
                continue
            shapes = PLAIN_CALLNEST_SHAPES if (label, name, args) == PLAIN_CALLNEST else SHAPES
            for shape in shapes:
                measurements = []
                for scale in self.scales():
                    calls = self.generate_calls(shape, scale)
                    log("synthetic: %s on %s at %g" % (label, shape, scale))
                    out_bytes, wall, rss = self.series_run("%s %s 2>/dev/null" % (quote([path] + args), shlex.quote(calls)))
                    measurements.append((scale, os.path.getsize(calls), out_bytes, wall, rss))
                self.series_table("### %s, %s" % (label, shape), measurements)

    def quick_checks(self):
        """What the quick run can check without timing: the tools and the
        scripts work, and split runs of callscan join to one run's list."""
        callscan = self.program("callscan")
        folder = self.generate_sources(self.scales()[0])
        one = subprocess.run("%s $(cat files.txt)" % shlex.quote(callscan), shell=True, cwd=folder,
                             capture_output=True, executable="/bin/bash").stdout
        split = subprocess.run("xargs -n 3 -a files.txt %s" % shlex.quote(callscan), shell=True, cwd=folder,
                               capture_output=True).stdout
        if not one or one != split:
            raise SystemExit("bench: split callscan runs do not join to one run's call list")
        scan = "xargs -a files.txt %s >/dev/null" % shlex.quote(callscan)
        pairs = pair_ratio.measure(scan, "xargs -a files.txt cat >/dev/null", pairs=5, warmup=1, cwd=folder)
        self.hyperfine([("callscan", scan)], runs=2, warmup=0, cwd=folder)
        self.emit("## Quick checks")
        self.emit()
        self.emit("Split runs of callscan (`xargs -n 3`) join to one run's call list; the paired-ratio script "
                  "(callscan / cat %.2f over %d pairs) and hyperfine ran." % (pairs["ratio_median"], pairs["pairs"]))
        self.emit()

    # ---- the whole run ----------------------------------------------------

    def run(self):
        os.makedirs(self.data, exist_ok=True)
        self.emit("# Benchmark results")
        self.emit()
        self.emit("Written by `bench/run.sh%s`; do not edit by hand." % (" --quick" if self.quick else ""))
        self.emit()
        self.machine()
        self.programs_present()
        if not self.program("callscan"):
            raise SystemExit("bench: %s has no callscan; build first" % self.bin)
        if self.quick:
            self.quick_checks()
        else:
            self.kernel_callscan()
            self.kernel_reports()
            self.kernel_callview()
        self.synthetic()
        if not self.quick:
            self.emit("## Targets")
            self.emit()
            self.emit("All targets hold." if not self.missed else
                      "Missed: " + "; ".join(self.missed) + ".")
            self.emit()
        os.makedirs(os.path.dirname(os.path.abspath(self.out_path)), exist_ok=True)
        # The sections that bench/accuracy.sh, bench/adversarial.sh,
        # bench/callview_browser.mjs, bench/located.sh, bench/plain_against.sh,
        # bench/compiler_calls.sh, bench/kinds.sh and bench/ambiguous_growth.sh
        # write are carried over as they are.
        kept = ""
        if os.path.exists(self.out_path):
            with open(self.out_path) as previous:
                text = previous.read()
                kept = "\n".join(part for part in (accuracy.section_of(text),
                                                    accuracy.section_of(text, "## Adversarial inputs"),
                                                    accuracy.section_of(text, "## callview in a browser"),
                                                    accuracy.section_of(text, "## callscan -n over the kernel"),
                                                    accuracy.section_of(text, LOCATED_HEADING),
                                                    accuracy.section_of(text, PLAIN_AGAINST_HEADING),
                                                    accuracy.section_of(text, KINDS_HEADING),
                                                    accuracy.section_of(text, "## Calls against GCC's call graph"),
                                                    accuracy.section_of(text, AMBIGUOUS_HEADING))
                                if part)
        with open(self.out_path, "w") as out:
            out.write("\n".join(self.lines).rstrip("\n") + "\n" + ("\n" + kept if kept else ""))
        log("wrote %s" % self.out_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder (programs in BUILD/bin)")
    parser.add_argument("--out", required=True, help="the results file to write")
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--corpus", help="the corpus folder from bench/corpus.sh (full run)")
    parser.add_argument("--data", required=True, help="a folder for generated inputs")
    args = parser.parse_args()
    if not args.quick and not args.corpus:
        parser.error("the full run needs --corpus")
    Suite(args).run()


if __name__ == "__main__":
    main()
