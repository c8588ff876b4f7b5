#!/usr/bin/env python3
"""Writes synthetic inputs for the benchmarks, the same bytes for the same
arguments (fixed seed).

  gen_synthetic.py calls SHAPE SCALE OUT_FILE   a call list
  gen_synthetic.py c SCALE OUT_DIR              C sources and OUT_DIR/files.txt

Call-list shapes (SCALE multiplies every count, so that sizes 1, 2, 4 and 8
show how a program's cost grows; fractions give small inputs for quick
runs):

  mixed      many files, many definitions, calls to random defined and
             undefined names; names in random order
  ascending  definitions and calls whose names arrive in ascending byte
             order (the worst case of an unbalanced name tree)
  chain      one long call chain: each function calls the next
  wide       one function calling many distinct names, and one name
             called by many distinct callers
  tree       every function called by exactly one caller (no shared
             subtrees, so that a full hierarchy grows with its input)
"""

import os
import random
import sys

SEED = 20261220

# Counts at scale 1.
MIXED_FILES = 400
MIXED_DEFINITIONS_PER_FILE = 25
MIXED_CALLS_PER_DEFINITION = 8
ASCENDING_DEFINITIONS = 10000
ASCENDING_CALLS_PER_DEFINITION = 8
CHAIN_LENGTH = 2000
WIDE_FAN = 40000
TREE_NODES = 40000
TREE_FAN = 4
C_FILES = 200
C_FUNCTIONS_PER_FILE = 20


def scaled(count, scale):
    """A count at scale 1 times the scale (which may be a fraction)."""
    return max(1, int(count * scale))


def random_name(rng, prefix):
    """A name of C identifier bytes, 6 to 24 long, in random order."""
    letters = "abcdefghijklmnopqrstuvwxyz_ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    length = rng.randint(4, 20)
    return prefix + "".join(rng.choice(letters) for _ in range(length))


def unique_names(rng, count, prefix):
    names, seen = [], set()
    while len(names) < count:
        name = random_name(rng, prefix)
        if name not in seen:
            seen.add(name)
            names.append(name)
    return names


def mixed_calls(rng, scale, out):
    files = scaled(MIXED_FILES, scale)
    definitions = unique_names(rng, files * MIXED_DEFINITIONS_PER_FILE, "f_")
    externals = unique_names(rng, len(definitions) // 4 + 1, "x_")
    at = 0
    for file_number in range(files):
        out.write("*src/dir%03d/file%05d.c\n" % (file_number % 97, file_number))
        for _ in range(MIXED_DEFINITIONS_PER_FILE):
            out.write(definitions[at] + "\n")
            at += 1
            for _ in range(MIXED_CALLS_PER_DEFINITION):
                pool = definitions if rng.random() < 0.7 else externals
                out.write("\t" + rng.choice(pool) + "\n")


def ascending_calls(scale, out):
    definitions = scaled(ASCENDING_DEFINITIONS, scale)
    per_file = 50
    for number in range(definitions):
        if number % per_file == 0:
            out.write("*src/asc%06d.c\n" % (number // per_file))
        out.write("f%09d\n" % number)
        for call in range(ASCENDING_CALLS_PER_DEFINITION):
            out.write("\tg%09d_%d\n" % (number, call))


def chain_calls(scale, out):
    length = scaled(CHAIN_LENGTH, scale)
    out.write("*src/chain.c\n")
    for number in range(length):
        out.write("c%09d\n" % number)
        if number + 1 < length:
            out.write("\tc%09d\n" % (number + 1))


def wide_calls(scale, out):
    fan = scaled(WIDE_FAN, scale)
    out.write("*src/hub.c\nhub\n")
    for number in range(fan):
        out.write("\tw%09d\n" % number)
    out.write("*src/callers.c\n")
    for number in range(fan):
        out.write("caller%09d\n\tsink\n" % number)


def tree_calls(scale, out):
    nodes = scaled(TREE_NODES, scale)
    out.write("*src/tree.c\n")
    for number in range(nodes):
        out.write("t%09d\n" % number)
        for child in range(number * TREE_FAN + 1, min(nodes, number * TREE_FAN + TREE_FAN + 1)):
            out.write("\tt%09d\n" % child)


C_TEMPLATE_HEAD = """/*
 * Generated file %(number)d: {braces} and names( inside this comment
 * give nothing.
 */
#include <stdio.h>
#define MAX(a, b) ((a) > (b) ? (a) : (b))
#define STEP(x) \\
  do { helper_%(number)d(x); } while (0)

static const char *banner = "{ not a brace } call(";
static int table[] = { 1, 2, 3, '{' };
"""

C_FUNCTION = """
/* %(name)s: one of many functions. */
int %(name)s(int value, const char *text)
{
\tint total = 0;
\tfor (int i = 0; i < value; ++i) {
\t\tif (%(callee_a)s(i, text) > 0)
\t\t\ttotal += MAX(%(callee_b)s (i), 0x1F);
\t\telse
\t\t\ttotal -= %(callee_c)s(text, '\\'', "x(\\"y\\")");
\t}
\twhile (total > 100)
\t\ttotal = %(callee_a)s(total / 2, banner);
\tSTEP(total);
\treturn sizeof(table) + total;
}
"""


def c_sources(rng, scale, out_dir):
    files = scaled(C_FILES, scale)
    names = unique_names(rng, files * C_FUNCTIONS_PER_FILE, "fn_")
    paths = []
    at = 0
    for number in range(files):
        folder = os.path.join(out_dir, "dir%02d" % (number % 16))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "file%05d.c" % number)
        with open(path, "w") as source:
            source.write(C_TEMPLATE_HEAD % {"number": number})
            for _ in range(C_FUNCTIONS_PER_FILE):
                source.write(C_FUNCTION % {
                    "name": names[at],
                    "callee_a": rng.choice(names),
                    "callee_b": rng.choice(names),
                    "callee_c": "printf" if rng.random() < 0.3 else rng.choice(names),
                })
                at += 1
        paths.append(os.path.relpath(path, out_dir))
    with open(os.path.join(out_dir, "files.txt"), "w") as listing:
        for path in sorted(paths):
            listing.write(path + "\n")


CALL_SHAPES = {
    "mixed": lambda rng, scale, out: mixed_calls(rng, scale, out),
    "ascending": lambda rng, scale, out: ascending_calls(scale, out),
    "chain": lambda rng, scale, out: chain_calls(scale, out),
    "wide": lambda rng, scale, out: wide_calls(scale, out),
    "tree": lambda rng, scale, out: tree_calls(scale, out),
}


def main(argv):
    if len(argv) == 4 and argv[0] == "calls" and argv[1] in CALL_SHAPES:
        rng = random.Random(SEED)
        with open(argv[3], "w", buffering=1 << 20) as out:
            CALL_SHAPES[argv[1]](rng, float(argv[2]), out)
        return 0
    if len(argv) == 3 and argv[0] == "c":
        c_sources(random.Random(SEED), float(argv[1]), argv[2])
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
