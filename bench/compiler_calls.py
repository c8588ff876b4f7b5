#!/usr/bin/env python3
"""Compares callscan -m -n's (caller, callee) pairs with GCC's call graph.

Each code base is given as LABEL=DATABASE=ROOT[=CONFIG]: DATABASE holds one JSON
compile command a line ({"directory", "arguments"}, as
bench/compiler_calls.sh records them while the code base builds with
-O0 -fcallgraph-info), ROOT is the scanned tree, CONFIG a configuration header that callscan
decides #if conditions by (-c), or "build" for one made from the macros the
build saw from outside the tree (every macro of an integer value or none,
and an #undef for each other name that a condition of the tree tests and
the tree never defines). For each translation unit
whose source lies under ROOT the script reads GCC's .ci file (VCG: a node
per function, an edge per direct call with the call's FILE:LINE:COL, an
"__indirect_call" edge per call through a pointer) and preprocesses the
unit again with its own command and -E -dD: the line markers tell which
lines the build compiled, the kept #define lines which macros it saw and
where they are defined. callscan -m -n then scans the sources and the
headers under ROOT that the units include.

Pairs are pairs of names. A pair of GCC's is in the truth when a reader of
the tree's source can see it: the callee is written on the call's line (or
up to two lines above it, for calls that span lines), or a macro defined
under ROOT that is used there reaches it. Found: callscan has the pair, or
reaches the callee from the caller through calls of macros defined under
ROOT. A pair of callscan's is right when GCC has it, when the callee is a
macro defined under ROOT, or when it is a library function that GCC
expands in place (strcpy of a constant, ...); pairs whose caller the build
does not compile, whose calls all stand in branches the build skips, or
whose callee is a macro from outside the tree are counted apart.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
from collections import defaultdict

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import accuracy  # noqa: E402  (the one way to replace a section of the results)

HEADING = "## Calls against GCC's call graph"
SKIPPED = "calls in branches the build does not compile"
IDENT = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
CALLED = re.compile(r"([A-Za-z_][A-Za-z0-9_]*)\s*\(")
KEYWORDS = set("""auto break case char const continue default do double else enum extern float for goto if
inline int long register restrict return short signed sizeof static struct switch typedef union unsigned void
volatile while _Bool _Complex _Imaginary _Alignas _Alignof _Atomic _Generic _Noreturn _Static_assert
_Thread_local __attribute__ __typeof__ typeof __asm__ asm __extension__ __inline__ __restrict
__builtin_offsetof __builtin_va_arg defined""".split())
# Library functions that GCC may expand in place, so that their calls
# leave no edge at -O0, or rewrite into others (printf into puts).
BUILTINS = set("""abort abs alloca bcmp bcopy bzero calloc ceil cos exit exp fabs ffs floor fmod fprintf fputc
fputs free fwrite index isalnum isalpha isascii isblank iscntrl isdigit isgraph islower isprint ispunct isspace
isupper isxdigit labs llabs log malloc memchr memcmp memcpy memmove mempcpy memset pow printf putc putchar puts
realloc rindex sin snprintf sprintf sqrt stpcpy strcat strchr strcmp strcpy strcspn strdup strlen strncat
strncmp strncpy strndup strnlen strpbrk strrchr strspn strstr toascii tolower toupper vfprintf vprintf
vsnprintf vsprintf""".split())


def log(text):
    print("compiler_calls: " + text, file=sys.stderr, flush=True)


def real(directory, path):
    return os.path.realpath(os.path.join(directory, path))


def under(path, root):
    return path == root or path.startswith(root + os.sep)


class Unit:
    def __init__(self, entry):
        self.directory = entry["directory"]
        self.arguments = entry["arguments"]
        self.source = next(a for a in self.arguments[1:] if a.endswith(".c"))
        output = None
        args = self.arguments
        for i, arg in enumerate(args):
            if arg == "-o" and i + 1 < len(args):
                output = args[i + 1]
        base = output[:-2] if output and output.endswith(".o") else os.path.splitext(os.path.basename(self.source))[0]
        self.ci = os.path.join(self.directory, base + ".ci")
        self.path = real(self.directory, self.source)

    def preprocess(self, out_path):
        args = []
        skip = False
        for arg in self.arguments[1:]:
            if skip:
                skip = False
                continue
            if arg == "-o":
                skip = True
                continue
            if arg in ("-c", "-fcallgraph-info") or arg.startswith(("-M", "-W")):
                if arg in ("-MF", "-MT", "-MQ"):
                    skip = True
                continue
            args.append(arg)
        subprocess.run(["gcc", "-E", "-dD", "-o", out_path] + args, cwd=self.directory, check=True, timeout=300,
                       stderr=subprocess.DEVNULL)


def read_database(path):
    """The units of the recorded compile commands, each source once; the
    commands are also written as compile_commands.json beside them. Parallel
    compiles may have joined two records on one line."""
    decoder = json.JSONDecoder()
    text = open(path).read()
    entries = []
    at = 0
    while True:
        while at < len(text) and text[at].isspace():
            at += 1
        if at >= len(text):
            break
        entry, at = decoder.raw_decode(text, at)
        entries.append(entry)
    with open(os.path.join(os.path.dirname(path), "compile_commands.json"), "w") as out:
        json.dump([dict(entry, file=next(a for a in entry["arguments"][1:] if a.endswith(".c")))
                   for entry in entries], out, indent=1)
    units = []
    seen = set()
    for entry in entries:
        unit = Unit(entry)
        if unit.path not in seen:
            seen.add(unit.path)
            units.append(unit)
    return units


NODE = re.compile(r'node: \{ title: "([^"]*)" label: "([^"]*)"(.*)\}')
EDGE = re.compile(r'edge: \{ sourcename: "([^"]*)" targetname: "([^"]*)" label: "([^"]*)" \}')


def bare(title):
    return title.rsplit(":", 1)[-1]


def read_ci(unit, graph):
    """Adds the unit's edges (caller, callee, file, line) and compiled
    functions to graph. A node is known by its title (the assembler name,
    with the file before a static one's) and named by its label's first
    line, as the source declares it; a builtin by its title."""
    with open(unit.ci, errors="replace") as ci:
        lines = ci.readlines()
    names = {}
    for line in lines:
        node = NODE.match(line)
        if node:
            label = node.group(2).split("\\n")[0]
            name = bare(node.group(1)).lstrip("*") if label.startswith("__builtin_") else label
            names[node.group(1)] = name
            if "shape" not in node.group(3):
                graph["compiled"].add(name)
                where = node.group(2).split("\\n")[1].rsplit(":", 2)[0] if "\\n" in node.group(2) else ""
                graph["homes"].setdefault(name, real(unit.directory, where) if where else "")
            if label.startswith("__builtin_"):
                graph["builtins"].add(name)
    for line in lines:
        edge = EDGE.match(line)
        if edge:
            where = edge.group(3).rsplit(":", 2)
            if len(where) < 3:
                continue
            place = (real(unit.directory, where[0]), int(where[1]))
            caller = names.get(edge.group(1), bare(edge.group(1)))
            callee = names.get(edge.group(2), bare(edge.group(2)))
            if edge.group(2) == "__indirect_call":
                graph["indirect"].add(place)
            else:
                graph["edges"].append((caller, callee, place))


# An if whose condition the build makes 0, or a condition that begins with
# 0 && or !1 && (on the call's line or up to 15 lines above it, as the
# preprocessor wrote them): GCC drops what depends on it even at -O0.
ZERO_CONDITION = re.compile(r"\bif\s*\(\s*\(*\s*0+[uUlL]*\s*\)*\s*(\)|&&|$)|!\s*1\s*(&&|$)|\(\s*0\s*&&")
MARKER = re.compile(r'^# (\d+) "((?:[^"\\]|\\.)*)"')
DEFINE = re.compile(r"^#define ([A-Za-z_][A-Za-z0-9_]*)(\()?(.*)$")


def read_preprocessed(path, directory, seen):
    """Adds the compiled lines, the macros (name -> (file, function-like,
    body)) and the files to seen."""
    file, line = None, 0
    with open(path, errors="replace") as text:
        for raw in text:
            marker = MARKER.match(raw)
            if marker:
                line = int(marker.group(1))
                name = marker.group(2)
                file = name if name.startswith("<") else real(directory, name)
                seen["files"].add(file)
                continue
            define = DEFINE.match(raw)
            if define:
                body = define.group(3)
                params = []
                if define.group(2):
                    params = [p.strip() for p in body.split(")", 1)[0].split(",")]
                    body = body.split(")", 1)[1] if ")" in body else ""
                seen["macros"].setdefault(define.group(1), (file, bool(define.group(2)), body))
                if params and not set(params) & set(IDENT.findall(body)) and "..." not in params or \
                        ("..." in params and "__VA_ARGS__" not in body and not set(params) & set(IDENT.findall(body))):
                    seen["dropping"].add(define.group(1))
            elif raw.strip():
                seen["lines"].add((file, line))
                if ZERO_CONDITION.search(raw):
                    seen["zero_conditions"].add((file, line))
            line += 1


def write_build_config(path, seen, tree_files, root):
    """A configuration header of what the build decided from outside the
    tree: every macro of an integer value or none that a unit saw defined
    outside the tree (the command line, system headers, generated headers),
    and an #undef for every other name that a condition of the tree tests
    and no #define of the tree names. The tree's own macros (include guards
    among them) stay out: the files define them as they are read. Where
    units disagree, the first one's definition stands."""
    tested, defined_in_tree = set(), set()
    condition = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif)\b(.*)")
    definition = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)")
    for file in tree_files:
        with open(file, errors="replace") as text:
            for line in text:
                m = condition.match(line)
                if m:
                    tested.update(IDENT.findall(m.group(2)))
                m = definition.match(line)
                if m:
                    defined_in_tree.add(m.group(1))
    value = re.compile(r"^\s*(\(?-?\d+[uUlL]*\)?)?\s*$")
    with open(path, "w") as out:
        for name, (file, function_like, body) in sorted(seen["macros"].items()):
            outside = not file or file.startswith("<") or not under(file, root)
            if outside and name not in defined_in_tree and not function_like and value.match(body):
                out.write("#define %s %s\n" % (name, body.strip()))
        for name in sorted(tested - seen["macros"].keys() - defined_in_tree - KEYWORDS):
            out.write("#undef %s\n" % name)


def macro_calls(body):
    """The names a macro's body calls; a body that is one name alone (an
    alias, "#define get4byte sqlite3Get4byte") calls that name."""
    alone = IDENT.fullmatch(body.strip())
    if alone and alone.group(0) not in KEYWORDS:
        return {alone.group(0)}
    return {name for name in CALLED.findall(body) if name not in KEYWORDS}


def read_located(text, root):
    """The calls of callscan's list as caller -> [(callee, file, line)], the
    names it defines only as macros (a name that a branch defines as a
    macro and another as a function is a function, as in the function
    graph), and the places of its definitions."""
    calls = defaultdict(list)
    macros = set()
    functions = set()
    defined = {}
    file, caller = None, None
    for line in text.split("\n"):
        if not line or line.startswith("#"):
            continue
        if line.startswith("*"):
            file, caller = os.path.realpath(os.path.join(root, line[1:])), None
            continue
        fields = line.lstrip("\t").split(" ")
        if len(fields) < 2:
            continue
        mark = fields[2] if len(fields) > 2 else ""
        if line.startswith("\t"):
            if caller is not None and mark != "ref":
                calls[caller].append((fields[0], file, int(fields[1])))
        elif mark == "ref":
            caller = None
        else:
            caller = fields[0]
            defined.setdefault(caller, []).append((file, int(fields[1])))
            (macros if mark == "macro" else functions).add(caller)
    return calls, macros - functions, defined


class Sources:
    def __init__(self):
        self.lines = {}

    def lines_of(self, file):
        if file not in self.lines:
            try:
                with open(file, errors="replace") as text:
                    self.lines[file] = text.read().split("\n")
            except OSError:
                self.lines[file] = []
        return self.lines[file]

    def window(self, file, line):
        return "\n".join(self.lines_of(file)[max(0, line - 3):line])


def inside_outside_macro(lines, line, callee, outside_macros):
    """Whether the call of callee on the line stands inside the
    parentheses of one of the macros (from outside the tree, or one that
    drops its arguments in this build), opened on that line or up to five
    lines above it."""
    text = "\n".join(lines[max(0, line - 6):line])
    at = text.rfind(callee)
    if at < 0:
        return False
    for macro in CALLED.finditer(text[:at]):
        if macro.group(1) in outside_macros:
            depth = text[macro.end():at].count("(") - text[macro.end():at].count(")")
            if depth >= 0:
                return True
    return False


def closure(start, macro_bodies):
    """Every name reached from the names of start through macro bodies."""
    reached = set(start)
    stack = [name for name in start if name in macro_bodies]
    while stack:
        for callee in macro_bodies[stack.pop()]:
            if callee not in reached:
                reached.add(callee)
                if callee in macro_bodies:
                    stack.append(callee)
    return reached


def measure(label, database, root, callscan, config=None):
    root = os.path.realpath(root)
    units = [unit for unit in read_database(database) if under(unit.path, root) and os.path.exists(unit.ci)]
    log("%s: %d translation units" % (label, len(units)))
    graph = {"compiled": set(), "builtins": set(), "indirect": set(), "edges": [], "homes": {}}
    seen = {"lines": set(), "macros": {}, "files": set(), "dropping": set(), "zero_conditions": set()}
    with tempfile.TemporaryDirectory() as scratch:
        for unit in units:
            read_ci(unit, graph)
            out = os.path.join(scratch, "unit.i")
            unit.preprocess(out)
            read_preprocessed(out, unit.directory, seen)
            os.remove(out)
    tree_files = sorted(f for f in seen["files"] if not f.startswith("<") and under(f, root) and os.path.isfile(f))
    sources = sorted(set(unit.path for unit in units) | set(tree_files))
    if config == "build":
        config = os.path.join(os.path.dirname(os.path.realpath(database)), "build-config.h")
        write_build_config(config, seen, tree_files + [unit.path for unit in units], root)
    options = ["-m", "-n"] + (["-c", config] if config else [])
    listed = subprocess.run([callscan] + options + [os.path.relpath(f, root) for f in sources], cwd=root,
                            capture_output=True, timeout=600).stdout.decode("utf-8", "replace")
    scan_calls, scan_macros, scan_defined = read_located(listed, root)

    # Macros under ROOT, with the names their bodies call: from the
    # preprocessor, and the ones callscan lists as macros.
    tree_macros = {name: macro_calls(body) for name, (file, _, body) in seen["macros"].items()
                   if file and not file.startswith("<") and under(file, root)}
    for name in scan_macros:
        tree_macros.setdefault(name, set()).update(callee for callee, _, _ in scan_calls.get(name, []))
    # Functions of the tree that GCC inlined wherever they are called
    # (always_inline, even at -O0): defined on a compiled line, yet with no
    # body in GCC's graph. A call of one reaches what it calls, as a
    # macro's does.
    inlined = {name for name, places in scan_defined.items()
               if name not in scan_macros and name not in graph["compiled"] and name not in tree_macros
               and any(place in seen["lines"] for place in places)}
    expanded = dict(tree_macros)
    for name in inlined:
        expanded[name] = {callee for callee, _, _ in scan_calls.get(name, [])}
    object_like = {name for name, (file, function_like, _) in seen["macros"].items()
                   if name in tree_macros and not function_like}
    outside_macros = {name for name, (file, _, _) in seen["macros"].items()
                      if name not in tree_macros and (not file or file.startswith("<") or not under(file, root))}

    dropping = seen["dropping"] | outside_macros
    text = Sources()
    gcc_pairs = {}
    for caller, callee, place in graph["edges"]:
        gcc_pairs.setdefault((caller, callee), []).append(place)
    excluded = defaultdict(list)
    truth = set()
    for (caller, callee), places in gcc_pairs.items():
        if not under(graph["homes"].get(caller, root), root):
            excluded["callers defined outside the tree (inline functions of outside headers)"].append((caller, callee))
            continue
        visible = False
        for file, line in places:
            window = set(IDENT.findall(text.window(file, line)))
            if callee in window or callee in closure(window & tree_macros.keys(), tree_macros):
                visible = True
                break
        if visible:
            truth.add((caller, callee))
        elif callee in graph["builtins"] or callee in BUILTINS or callee.startswith("__builtin_") or \
                re.match(r"__(u?(div|mod|mul)|(fix|float)|pop|clz|ctz|bswap|stack_chk|ubsan|asan)", callee):
            excluded["GCC's own calls (builtin rewrites, libgcc helpers)"].append((caller, callee))
        else:
            excluded["calls inside macros from outside the tree"].append((caller, callee))

    scan_pairs = {}
    for caller, calls in scan_calls.items():
        if caller in scan_macros:
            continue
        for callee, file, line in calls:
            scan_pairs.setdefault((caller, callee), []).append((file, line))
    reach = {caller: closure({callee for callee, _, _ in calls}, expanded)
             for caller, calls in scan_calls.items() if caller not in scan_macros}

    missed = defaultdict(list)
    found = 0
    for caller, callee in sorted(truth):
        if callee in reach.get(caller, ()):
            found += 1
        elif caller not in scan_defined:
            missed["caller not defined in callscan's list"].append((caller, callee))
        elif any(callee in closure(set(IDENT.findall(text.window(file, line))) & object_like, tree_macros)
                 for file, line in gcc_pairs[(caller, callee)]):
            missed["through an object-like macro of the tree (used without parentheses)"].append((caller, callee))
        else:
            missed["callee not reached"].append((caller, callee))

    right = 0
    wrong = defaultdict(list)
    apart = defaultdict(list)
    for (caller, callee), places in sorted(scan_pairs.items()):
        if caller not in graph["compiled"]:
            apart["caller not compiled by the build"].append((caller, callee))
        elif (caller, callee) in gcc_pairs or callee in tree_macros:
            right += 1
        elif callee in BUILTINS or callee in graph["builtins"] or callee.startswith(("__builtin_", "__sync_", "__atomic_")):
            right += 1  # GCC expanded the call in place
        elif callee in inlined:
            right += 1  # GCC inlined the function
        elif callee in outside_macros:
            apart["calls of macros from outside the tree"].append((caller, callee))
        else:
            reasons = set()
            for file, line in places:
                if (file, line) not in seen["lines"]:
                    reasons.add("skipped")
                elif inside_outside_macro(text.lines_of(file), line, callee, dropping):
                    reasons.add("dropped")
                elif any((file, line - back) in seen["zero_conditions"] for back in range(0, 16)):
                    reasons.add("zero")
                else:
                    reasons.add("kept")
            if reasons == {"skipped"}:
                apart[SKIPPED].append((caller, callee))
            elif reasons == {"zero"}:
                apart["calls under a condition the build makes 0 (if (0), dropped by GCC even at -O0)"].append(
                    (caller, callee))
            elif "kept" not in reasons:
                apart["calls in arguments of macros that drop them (assert, testcase, ...)"].append((caller, callee))
            elif any(place in graph["indirect"] for place in places):
                wrong["calls through pointers (parameters, locals, members)"].append((caller, callee))
            else:
                wrong["other (those read by hand: code under constant conditions further up, such as a switch on a constant or an if (flag_mri) far above)"].append((caller, callee))
    judged = right + sum(len(v) for v in wrong.values())
    if os.environ.get("COMPILER_CALLS_DUMP"):
        with open(os.environ["COMPILER_CALLS_DUMP"], "a") as dump:
            for kind, pairs in list(wrong.items()) + list(missed.items()):
                for pair in pairs:
                    places = scan_pairs.get(pair) or gcc_pairs.get(pair)
                    dump.write("%s\t%s\t%s->%s\t%s\n" % (label, kind, pair[0], pair[1], places[:2]))
    return {"label": label, "units": len(units), "truth": len(truth), "found": found, "missed": missed,
            "excluded": excluded, "right": right, "judged": judged, "wrong": wrong, "apart": apart}


def ratio(part, whole):
    return "%.3f" % (part / whole) if whole else "-"


def examples(pairs, count=6):
    shown = ", ".join("%s→%s" % pair for pair in sorted(pairs)[:count])
    return shown + (", …" if len(pairs) > count else "")


def section(results, callscan):
    version = subprocess.run(["gcc", "--version"], capture_output=True, text=True).stdout.split("\n")[0]
    here = os.path.dirname(os.path.abspath(__file__))
    commit = subprocess.run(["git", "rev-parse", "--short", "HEAD"], capture_output=True, text=True,
                            cwd=here).stdout.strip()
    out = [HEADING, "",
           "`bench/compiler_calls.sh`: the (caller, callee) pairs of `callscan -m -n` against %s's own call graph" % version,
           "(`-O0 -fcallgraph-info`, one `.ci` file per translation unit), code bases compiled here from a compile",
           "database; callscan of commit %s. Pairs of names. The truth is GCC's pairs that a reader of the tree's" % commit,
           "source can see: the callee written at the call, or reached through a macro defined in the tree; a pair",
           "that goes through such a macro counts as found when callscan reaches the callee through the macro's",
           "calls. A callscan pair is right when GCC has it, when its callee is a macro defined in the tree, or a",
           "library function that GCC expands in place. Counted apart, on neither side: GCC's own calls, calls",
           "inside macros from outside the tree, and callscan pairs whose caller the build does not compile, whose",
           "calls all stand in branches the build skips, or whose callee is a macro from outside the tree.", "",
           "The last precision counts the calls in branches the build does not compile as wrong: with a",
           "configuration header, those are the branches that it leaves undecided (conditions on the tree's own",
           "macros).", "",
           "| code base | units | precision | recall | callscan pairs judged | GCC pairs in the truth "
           "| precision, skipped branches wrong |",
           "|---|---|---|---|---|---|---|"]
    for r in results:
        skipped = len(r["apart"].get(SKIPPED, []))
        out.append("| %s | %d | %s | %s | %d | %d | %s |" % (
            r["label"], r["units"], ratio(r["right"], r["judged"]), ratio(r["found"], r["truth"]), r["judged"],
            r["truth"], ratio(r["right"], r["judged"] + skipped)))
    for r in results:
        out += ["", "### %s: the differences" % r["label"], "",
                "| kind | pairs | examples |", "|---|---|---|"]
        rows = [("wrong: " + k, v) for k, v in r["wrong"].items()] + \
               [("missed: " + k, v) for k, v in r["missed"].items()] + \
               [("apart (callscan): " + k, v) for k, v in r["apart"].items()] + \
               [("left out of the truth: " + k, v) for k, v in r["excluded"].items()]
        for kind, pairs in rows:
            out.append("| %s | %d | %s |" % (kind, len(pairs), examples(pairs).replace("|", "\\|")))
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--callscan", required=True)
    parser.add_argument("--base", action="append", required=True,
                        help="LABEL=DATABASE=ROOT[=CONFIG]: CONFIG, a configuration header, is given to callscan -c")
    parser.add_argument("--out", help="the results file whose section is replaced; stdout without it")
    args = parser.parse_args()
    results = []
    for base in args.base:
        label, database, root, *config = base.split("=", 3)
        results.append(measure(label, database, root, args.callscan, config[0] if config else None))
    body = section(results, args.callscan)
    if not args.out:
        sys.stdout.write(body)
        return
    text = open(args.out).read() if os.path.exists(args.out) else ""
    with open(args.out, "w") as out:
        out.write(accuracy.replace_section(text, body, HEADING))
    sys.stdout.write(body)


if __name__ == "__main__":
    main()
