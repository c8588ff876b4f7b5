// Links that follow #include: callscan -l writes the include lines, and the
// reports see a header's macros and statics only from the files that
// include it, directly or through other headers. A file without include
// lines links as it always has.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e.h"

namespace {

using e2e::Case;

// MIN is a macro of src/shared/vcp.h, which src/vcpuser.c includes by a
// path relative to its folder and src/app.c through src/top.h; src/main.c
// includes system headers only, so its MIN is a library name. error is a
// macro in three headers and a function in two files: c/y.c includes one
// header by its trailing path, c/w.c writes "err.h", which several headers
// end with (the nearest is c/sub/err.h), d/z.c sees the functions only,
// and e/old.c, without include lines, sees all five as before.
const std::string kList =
    "#calltools located call list 1\n"
    "*src/shared/vcp.h\n"
    "MIN 1 macro\n"
    "\tpick 1\n"
    "hs 2 static\n"
    "*src/top.h\n"
    "#include \"shared/vcp.h\" 1\n"
    "*src/vcpuser.c\n"
    "#include \"shared/vcp.h\" 1\n"
    "use 2\n"
    "\tMIN 2\n"
    "\ths 3\n"
    "*src/app.c\n"
    "#include \"top.h\" 1\n"
    "app 2\n"
    "\tMIN 2\n"
    "*src/main.c\n"
    "#include <sys/param.h> 1\n"
    "#include <stdio.h> 2\n"
    "parse_config 3\n"
    "\tMIN 3\n"
    "\ths 3\n"
    "*a/err.h\n"
    "error 1 macro\n"
    "\ta_report 1\n"
    "*b/err.h\n"
    "error 1 macro\n"
    "\tb_report 1\n"
    "*c/sub/err.h\n"
    "error 1 macro\n"
    "\tc_report 1\n"
    "*lib/error.c\n"
    "error 1\n"
    "*lib2/error.c\n"
    "error 1\n"
    "*c/y.c\n"
    "#include \"b/err.h\" 1\n"
    "y 2\n"
    "\terror 2\n"
    "*c/w.c\n"
    "#include \"err.h\" 1\n"
    "w 2\n"
    "\terror 2\n"
    "*d/z.c\n"
    "#include <stdio.h> 1\n"
    "z 2\n"
    "\terror 2\n"
    "*e/old.c\n"
    "old 2\n"
    "\terror 2\n";

Case run(std::string program, std::string name, std::vector<std::string> options, std::string out) {
  options.push_back("inc.lst");
  return e2e::make_case(program, program + " " + std::move(name), std::move(options), {{"inc.lst", kList}}, "",
                        std::move(out));
}

const std::string kSource =
    "#include \"log.h\"\n"
    "# include <sys/types.h> /* comment */\n"
    "#include HEADER\n"
    "#if 0\n"
    "#include \"dead.h\"\n"
    "#endif\n"
    "int f(void)\n"
    "{\n"
    "#include \"body.def\"\n"
    "  return g();\n"
    "}\n";

const std::vector<Case> kCases = {
    e2e::make_case("callscan", "callscan -l writes the include lines", {"-m", "-l", "-n", "s.c"},
                   {{"s.c", kSource}}, "",
                   "#calltools located call list 1\n"
                   "*s.c\n"
                   "#include \"log.h\" 1\n"
                   "#include <sys/types.h> 2\n"
                   "f 7\n"
                   "\tg 10\n"
                   "#include \"body.def\" 9\n"),
    e2e::make_case("callscan", "callscan without -l writes none", {"-m", "-n", "s.c"}, {{"s.c", kSource}}, "",
                   "#calltools located call list 1\n"
                   "*s.c\n"
                   "f 7\n"
                   "\tg 10\n"),
    e2e::make_case("callscan", "callscan -l without -n changes nothing", {"-m", "-l", "s.c"}, {{"s.c", kSource}},
                   "", "*s.c\nf\n\tg\n"),
    run("calledby", "callers as the includes let them see",
        {},
        "MIN\n"
        "\tparse_config\tsrc/main.c:3\n"
        "MIN (src/shared/vcp.h)\n"
        "\tapp\tsrc/app.c:2\n"
        "\tuse\tsrc/vcpuser.c:2\n"
        "a_report\n"
        "\terror (a/err.h)\ta/err.h:1\n"
        "b_report\n"
        "\terror (b/err.h)\tb/err.h:1\n"
        "c_report\n"
        "\terror (c/sub/err.h)\tc/sub/err.h:1\n"
        "error (a/err.h)\n"
        "\told\te/old.c:2\t(ambiguous)\n"
        "error (b/err.h)\n"
        "\told\te/old.c:2\t(ambiguous)\n"
        "\ty\tc/y.c:2\n"
        "error (c/sub/err.h)\n"
        "\told\te/old.c:2\t(ambiguous)\n"
        "\tw\tc/w.c:2\n"
        "error (lib/error.c)\n"
        "\told\te/old.c:2\t(ambiguous)\n"
        "\tz\td/z.c:2\t(ambiguous)\n"
        "error (lib2/error.c)\n"
        "\told\te/old.c:2\t(ambiguous)\n"
        "\tz\td/z.c:2\t(ambiguous)\n"
        "hs\n"
        "\tparse_config\tsrc/main.c:3\n"
        "hs (src/shared/vcp.h)\n"
        "\tuse\tsrc/vcpuser.c:3\n"
        "pick\n"
        "\tMIN (src/shared/vcp.h)\tsrc/shared/vcp.h:1\n"),
    e2e::make_case("calledby", "calledby an include line before any file line belongs to no file", {"early.lst"},
                   {{"early.lst",
                     "#calltools located call list 1\n#include \"a.h\" 1\n*a.c\nf 1\n\tg 2\n*a.h\ng 1 static\n"}},
                   "", "g\n\tf\ta.c:2\n"),
    run("callsites", "calls of a header's macro", {"MIN (src/shared/vcp.h)"},
        "src/app.c:2: app calls MIN (src/shared/vcp.h)\n"
        "src/vcpuser.c:2: use calls MIN (src/shared/vcp.h)\n"),
    run("callsites", "a library name that a header also defines", {"MIN"},
        "src/app.c:2: app calls MIN (src/shared/vcp.h)\n"
        "src/main.c:3: parse_config calls MIN\n"
        "src/vcpuser.c:2: use calls MIN (src/shared/vcp.h)\n"),
    run("callsites", "the calls that a file without include lines makes", {"-c", "old"},
        "e/old.c:2: old calls error (ambiguous)\n"),
    run("callsites", "the calls that a file sees through a header by its trailing path", {"-c", "y"},
        "c/y.c:2: y calls error (b/err.h)\n"),
};

E2E_TABLE(IncludeLinksEndToEnd, kCases);

}  // namespace
