// callscan -m, the reading of today's C: each rule on a small fixture, a few
// whole functions of real-looking code, the block skimmer against the plain
// token reading on random input with buffer boundaries everywhere, and -m
// against the default mode on sources that both must read alike.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "callscan/condition.h"
#include "callscan/driver.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace {

// What one run leaves behind, as text: the helpers below build a source, hand it to scan, and
// compare both strings whole, so an unexpected message fails a test just as a wrong call list
// does.
struct Scan {
  std::string out;
  std::string err;
};

// Makes a new console, scanner and stream for each call, so no state passes from one run to the
// next and runs can be compared in any order. The defaults give skimming on, refill size 0 and no
// configuration; with todays_c false the scanner stays in its default mode.
Scan scan(std::string_view source, bool todays_c, bool skim = true, std::size_t refill_size = 0,
          std::shared_ptr<const callscan::Configuration> config = nullptr) {
  Scan result;
  // The console gets the addresses of the strings in result, so result has to be declared before
  // it and must stay in place until the scan is done.
  common::Console console(&result.out, &result.err);
  callscan::Scanner scanner(console);
  if (todays_c) scanner.set_todays_c();
  // config is a by-value parameter, so moving it gives away this call's own reference and leaves
  // the caller's pointer untouched. A null pointer skips the call altogether.
  if (config) scanner.set_configuration(std::move(config));
  scanner.set_skim_blocks(skim);
  common::TextStream in;
  // source is only a view: the caller's bytes have to live until this function returns. That holds
  // for the callers here, which pass strings that outlive the call.
  in.attach_memory(source, refill_size);
  // The name given here is the one that messages carry; the row for an unclosed constant expects
  // "Unexpected EOF in t.c!", so the two must change together.
  scanner.scan_stream(in, "t.c");
  // Flushing has to come before the return, as text still waiting in the console could otherwise
  // be missing from the returned strings.
  console.out().flush();
  return result;
}

// Refill sizes that put buffer boundaries at every kind of place, and the
// whole buffer.
const std::size_t kRefillSizes[] = {0, 1, 2, 3, 7, 16, 17, 33};

// One row of a table, filled by position, so the order of the fields matters to every row below.
// In list a function stands at the start of a line and each of its calls follows on a line of its
// own after a tab, in the order of the source: a(b(c())) in f gives f, then a, b, c.
struct Fixture {
  const char* description;
  // A std::string and not a pointer, because some rows join literals with runs of filler whose
  // length matters.
  std::string source;
  std::string list;  // the call list without the file line
  // Rows that leave this out are compared with the default given here, so the error text is
  // checked for them too.
  std::string err = "";
};

// Scans one row 16 times, two readings by eight refill sizes, and expects the same handwritten
// text from each. The checks are EXPECT, not ASSERT, so a failure still lets the other
// combinations run, and the set of failing sizes shows whether a buffer boundary is to blame.
void expect_fixture(const Fixture& f, const std::shared_ptr<const callscan::Configuration>& config = nullptr) {
  for (bool skim : {true, false}) {
    for (std::size_t refill_size : kRefillSizes) {
      // Passing config copies the pointer, not the configuration, so the 16 runs share one object.
      Scan result = scan(f.source, true, skim, refill_size, config);
      // The message names the reading and the refill size, the two things needed to repeat the
      // failing run by hand; the check of err below names only the row.
      EXPECT_EQ(result.out, f.list) << f.description << (skim ? "" : ", plain reading") << ", refill size "
                                    << refill_size;
      EXPECT_EQ(result.err, f.err) << f.description;
    }
  }
}

// Many rows go on with a second function after the hard part, since a misread brace or quote shows
// up there. If the #ifdef and the #else branch both counted their "{", the depth would end one too
// high and the next function would vanish from the list. In the digit-separator row, 1'000'000 has
// two apostrophes that would pair off unnoticed; the single one in 0x1'F would open a constant
// that runs to the end and bring the message about EOF.
const std::vector<Fixture> kRules = {
    // Comments and constants.
    {"an apostrophe in a line comment opens nothing", "// don't\nint f(void) { g(); }", "f\n\tg\n"},
    {"a backslash carries a line comment on", "// a \\\nint x(void) {\nint f(void) { g(); }", "f\n\tg\n"},
    {"names in a line comment give nothing", "int f(void) { // h(1) {\n g(); }", "f\n\tg\n"},
    {"block comments as before", "/* f() { */ int g(void) { /* } */ h(); }", "g\n\th\n"},
    {"constants with prefixes", "int f(void) { p(u8\"}\"); q(L'{'); r(U\"(\"); }", "f\n\tp\n\tq\n\tr\n"},
    {"digit separators open no constant", "int f(void) { int n = 1'000'000; g(n, 0x1'F); }", "f\n\tg\n"},
    {"a constant runs over line ends", "int f(void) { p(\"a\nb}\"); q(); }", "f\n\tp\n\tq\n"},
    {"the end inside a constant names the file", "int f(void) { g(\"abc", "f\n\tg\n", "Unexpected EOF in t.c!\n"},
    // Preprocessor lines.
    {"every directive is skipped", "#include <x'y.h>\n#pragma weak f(\n#error don't\nint f(void) { g(); }",
     "f\n\tg\n"},
    {"a directive's continuation lines", "#define M(a) \\\n  { b(a); }\nint f(void) { g(); }", "f\n\tg\n"},
    {"a directive inside a body", "int f(void) {\n#define X(a) g(a)\n  h();\n}", "f\n\th\n"},
    {"defined in a conditional gives nothing", "#if defined(A) && B(1)\nint f(void) { }\n#endif", "f\n"},
    {"a block comment within a directive goes on past its line",
     "#define A 1 /* f() {\n } */\nint g(void) { h(); }", "g\n\th\n"},
    {"# within a line is no directive", "int f(void) { a(); # b(); }", "f\n\ta\n\tb\n"},
    {"each branch starts from the depth at #if",
     "int f(int x) {\n#ifdef A\n  if (x) {\n#else\n  if (!x) {\n#endif\n    a();\n  }\n  b();\n}\nint g(void) { c(); }",
     "f\n\ta\n\tb\ng\n\tc\n"},
    {"#elif branches too", "void f(void) {\n#if A\n{\n#elif B\n{ {\n#else\n#endif\n}\n}\nint g(void) { }",
     "f\ng\n"},
    {"#if 0 is skipped whole", "#if 0\nint f(void) { g(); }\n#else\nint h(void) { k(); }\n#endif", "h\n\tk\n"},
    {"#elif 0 is skipped whole", "#if A\nint f(void) { }\n#elif 0\nint g(void) { }\n#else\nint h(void) { }\n#endif",
     "f\nh\n"},
    {"groups nested in a skipped branch", "#if 0\n#if 1\n#else\n#endif\nint x(void) { }\n#endif\nint y(void) { }",
     "y\n"},
    {"quotes and comments in a skipped branch", "#if 0\ndon't\n/*\n#endif\n*/\n#endif\nint y(void) { }", "y\n"},
    {"a body opened in two branches is one function",
     "#ifdef A\nint f(int a) {\n#else\nint f(long a) {\n#endif\n  g();\n}", "f\n\tg\n"},
    {"a parameter list split by a conditional", "int f(int a,\n#ifdef B\n int b,\n#endif\n int c) { g(); }",
     "f\n\tg\n"},
    {"stray #else and #endif are read through", "#else\n#endif\n#elif 0\nint f(void) { g(); }", "f\n\tg\n"},
    // Definitions.
    {"prototypes give nothing", "int f(void);\nint g(int a, char *b);\nextern int h(), k();\nint m(void) { }",
     "m\n"},
    {"macro uses at file scope give nothing",
     "EXPORT_SYMBOL(f);\nDEFINE_MUTEX(m);\nweak_alias (a, b)\nMODULE_LICENSE(\"GPL\");\nint f(void) { }", "f\n"},
    {"function-pointer declarators give nothing",
     "void (*fp)(int);\nsize_t (*hash)(const char *);\nstatic int (*table[2])(void) = { a, b };\nint main(void) { }",
     "main\n"},
    {"a function that returns a function pointer", "void (*signal(int sig, void (*func)(int)))(int) { z(); }",
     "signal\n\tz\n"},
    {"a function of a named type that returns a function pointer",
     "my_t (*pick(int a))(int) { return a ? one : two; }\nstatic my_t (*choose(void))(int) { z(); }",
     "pick\nchoose\n\tz\n"},
    {"attribute words give nothing",
     "__attribute__((noinline)) static int f(void) __attribute__((cold));\n[[nodiscard]] int g(void) { h(); }",
     "g\n\th\n"},
    {"annotation macros after the list", "static void f(void)\n\t__releases(a) __acquires(b)\n{ g(); }",
     "f\n\tg\n"},
    {"a macro before the declarator", "static int __init __printf(3, 4)\nappend(char *b, const char *fmt, ...)\n{ v(); }",
     "append\n\tv\n"},
    {"an old-style definition", "int f(a, b)\nint a;\nchar *b;\n{ g(); }", "f\n\tg\n"},
    {"a macro use without ; before a definition", "NOKPROBE_SYMBOL(x)\nstatic int f(void) { g(); }", "f\n\tg\n"},
    {"a macro use with a body defines the macro's name", "SYSCALL_DEFINE1(close, int, fd)\n{ g(fd); }",
     "SYSCALL_DEFINE1\n\tg\n"},
    {"extern \"C\" blocks are passed through", "extern \"C\" {\nint f(void) { g(); }\n}\nint h(void) { }",
     "f\n\tg\nh\n"},
    {"structures and their members give nothing",
     "struct s { int (*fn)(int); char buf[SIZE(2)]; } make(void);\nenum e { A = B(1) };\nunion u { int x; };",
     ""},
    {"a stray close brace is passed over", "} int f(void) { g(); } }\nint h(void) { }", "f\n\tg\nh\n"},
    {"a function returning a structure", "struct pair f(int x) { g(x); }", "f\n\tg\n"},
    // Calls.
    {"calls through members give nothing", "int f(struct s *h) { h->crypt(1); s.fn(2); h -> g (3); real(4); }",
     "f\n\treal\n"},
    {"keywords and attribute words give nothing",
     "int f(void) { if (a) while (b) for (;;) switch (c) { } return (d); _Alignof(x); typeof(y) z;"
     " static_assert(1, \"\"); _Generic(v, int: i)(w); sizeof(q); }",
     "f\n"},
    {"the groups of attribute words hold no calls",
     "int f(void) { __attribute__((cleanup(c))) int q; asm volatile(\"\" : : \"r\"(g(x))); typeof(h(1)) y; }",
     "f\n"},
    {"local declarations give nothing", "int f(void) { int g(void); my_t h(int); x = m(1); }", "f\n\tm\n"},
    {"calls after statement words", "int f(void) { return g(1); else h(); case K(2): do k(); }",
     "f\n\tg\n\th\n\tK\n\tk\n"},
    {"calls in arguments and expressions", "int f(void) { a(b(c()), d[e()]) + (int) g(); *h() = 1; }",
     "f\n\ta\n\tb\n\tc\n\te\n\tg\n\th\n"},
    {"a comment between a name and its ( parts them", "int f(void) { g /* c */ (1); h(2); }", "f\n\th\n"},
    {"initialisers in a body hold calls", "int f(void) { int a[] = { g(1), h(2) }; }", "f\n\tg\n\th\n"},
    {"file-scope initialisers give nothing",
     "static struct ops o = { .open = BIT(3), .x = f(1) };\nint x = g(1);\nint main(void) { h(); }",
     "main\n\th\n"},
    {"nothing stands before the first definition", "INIT(foo());\nint a[N(3)];\nint main(void) { h(); }",
     "main\n\th\n"},
    {"a name of 0x80 and above is no name", "int f(void) { caf\xc3\xa9(); g(); }", "f\n\tg\n"},
    {"a long name is cut", "int f(void) { " + std::string(250, 'n') + "(); }", "f\n\t" + std::string(199, 'n') + "\n"},
    {"the seven keywords drop a definition and its calls", "while (1) { g(); }\nint f(void) { h(); }",
     "f\n\th\n"},
    // Words: only those of the table are left out.
    {"exit is a function: called", "int f(int n) { if (n) exit(1); g(); }", "f\n\texit\n\tg\n"},
    {"exit is a function: defined", "void exit(int code) { __call_exitprocs(code, 0); _exit(code); }",
     "exit\n\t__call_exitprocs\n\t_exit\n"},
    // Definitions written in older or macro-heavy styles.
    {"a name in parentheses", "double (log2)(double x) { return log(x) / M_LN2(); }\nint g(void) { h(); }",
     "log2\n\tlog\n\tM_LN2\ng\n\th\n"},
    {"a function-like macro in the return type", "static ElfW(Addr) fixup(struct link_map *l) { lookup(l); }",
     "fixup\n\tlookup\n"},
    {"a macro of a list in the return type", "static LIST_HEAD(x) bar(void) { baz(); }", "bar\n\tbaz\n"},
    {"a macro use, then a definition without type words", "NOKPROBE(x)\nbar(int a) { baz(a); }", "bar\n\tbaz\n"},
    {"annotation macros with values before the name",
     "static void _GL_ATTRIBUTE_FORMAT_PRINTF (3, 0) _GL_ARG_NONNULL ((3))\n"
     "error_tail (int status, int errnum, const char *message, va_list args)\n{ vfprintf (stderr, message, args); }",
     "error_tail\n\tvfprintf\n"},
    {"a conditional between the type and the name: the first branch's name",
     "void *\n#ifndef MEMRCHR\n__memrchr\n#else\nMEMRCHR\n#endif\n(const void *s, int c, size_t n)\n{ scan(s); }",
     "__memrchr\n\tscan\n"},
    {"a macro around the parameter list", "int z_deflate OF((int strm, int flush)) { fill(strm); }\n"
     "void *malloc __MALLOC_P((size_t n)) { return grab(n); }\nint old __P((int a)) { k(); }",
     "z_deflate\n\tfill\nmalloc\n\tgrab\nold\n\tk\n"},
    {"an old-style parameter with a macro around its own list",
     "int\nrun (name, select)\n     char *name;\n     int (*select) __P((const char *));\n{ use (name); }",
     "run\n\tuse\n"},
    {"macro uses, then a structure with an annotation macro before its tag",
     "DECLARE_A(x)\nDECLARE_B(y)\nstruct __packed hdr {\n  int (*fn)(int);\n};\nint f(void) { g(); }", "f\n\tg\n"},
    {"a local function pointer is no call of its type",
     "int f(void) {\n  fpos_t (*seekfn)(int, long, int);\n  seekfn = lookup();\n  seekfn(1, 2, 3);\n"
     "  g(*p);\n  h (*q)(r);\n  k(* const s)(t);\n}",
     "f\n\tlookup\n\tg\n"},
    // Calls through parameters and locals.
    {"function-pointer locals after type words, with initialisers",
     "int f(int a) {\n  int (*cb)(int) = impl;\n  void (*done)(void) = 0;\n  if (done) done();\n  return cb(a);\n}\n"
     "void g(void) { void (*local_fn)(void) = pick(); local_fn(); }",
     "f\ng\n\tpick\n"},
    {"pointers to function pointers, arrays of them, and after a *",
     "void f(void) {\n  T (**pp)(int) = 0;\n  T (*arr[2])(int);\n  struct s *(*getter)(int) = g;\n"
     "  (*pp)(1); arr[0](2); getter(3); use(4);\n}",
     "f\n\tuse\n"},
    {"a cast to a function-pointer type is no call",
     "long f(const char *s) {\n  return ((u_long (*)(const char *, char **, int))strtol_r)(s, 0, 10) + (int (*)(void)) g;\n}",
     "f\n"},
    {"calls of parameters give nothing",
     "void queue_foreach(struct queue *queue, queue_foreach_func_t function, void *user_data)\n"
     "{ for (e = queue->head; e; e = e->next) function(e->data, user_data); done(queue); }\n"
     "void remove_all(struct queue *q, void (*destroy)(void *), int n[SIZE]) { destroy(q); SIZE(1); n(2); }",
     "queue_foreach\n\tdone\nremove_all\n\tSIZE\n"},
    // The "=" and the ";" of the locals stand on the first byte of a block of
    // 64 that the skimmer looks at in one step; the comment makes it whole.
    {"a local whose = begins a block of 64",
     "typedef void (*fn_t)(void); void f(void) { int " + std::string(47, 'a') + ";\n  fn_t cb = 0;\n  cb();\n}\n"
     "/* " + std::string(64, '-') + " */\n",
     "f\n"},
    {"a local whose ; begins a block of 64",
     "void f(void) { int " + std::string(48, 'a') + ";\n  fn_t cb;\n  cb();\n}\n/* " + std::string(64, '-') + " */\n",
     "f\n"},
    // Here the block of 64 after the one that held "g(" is looked at from
    // its first byte, the ";" of "int a", on.
    {"a local's ; on the first byte of the block after a call's",
     "int a(void) {\n  g(" + std::string(49, 'x') + ");\n  int a;\n  { a(); }\n}\n/* " + std::string(64, '-') +
         " */\n",
     "a\n\tg\n"},
    {"calls of locals give nothing",
     "static void reply(void *data) {\n  struct cb_data *cbd = data;\n  mgmt_cb cb = cbd->cb;\n  handler_t h;\n"
     "  h = pick();\n  cb(0, cbd->user_data);\n  h(1);\n  other(2);\n}\nvoid next(void) { cb(3); }",
     "reply\n\tpick\n\tother\nnext\n\tcb\n"},
    {"pointer-typed locals",
     "void f(void) {\n  fn_t *cb;\n  struct ops **pp = 0;\n  handler_t * const h = pick();\n  cb(1); pp(2); h(3);\n"
     "  x = a * b; b(4);\n}\n/* " + std::string(64, '-') + " */\n",
     "f\n\tpick\n"},
    {"old-style parameters are parameters", "int apply(fn, x)\n  int (*fn)();\n  int x;\n{ return fn(x) + g(x); }",
     "apply\n\tg\n"},
    {"a lone name in a prototype-style list is no parameter",
     "SYSCALL_DEFINE1(close, unsigned int, fd)\n{ return close(fd); }\nint f(size_t, int) { size_t(1); }",
     "SYSCALL_DEFINE1\n\tclose\nf\n\tsize_t\n"},
    // Branches that disagree on braces.
    {"the other branch opens a block: the body goes on",
     "int dtoa(int mode) {\n  a();\n#ifdef Sudden_Underflow\n  b();\n#else\n  if (mode) {\n#endif\n    c();\n"
     "  }\n  d();\n  return e();\n}\nint g(void) { h(); }",
     "dtoa\n\ta\n\tb\n\tc\n\td\n\te\ng\n\th\n"},
    {"the first branch opens a block another group closes",
     "int f(void) {\n#ifndef ROUND_BIASED\n  if (x) {\n#endif\n    a();\n#ifndef ROUND_BIASED\n  }\n#endif\n"
     "  b();\n}\nint g(void) { h(); }",
     "f\n\ta\n\tb\ng\n\th\n"},
    {"an #elif branch that opens more, closed after the group",
     "int strtod_l(void) {\n#if A\n  a();\n#elif B\n  if (b()) {\n#else\n  if (c()) { if (d()) {\n#endif\n"
     "    e();\n  } }\n  f();\n}\nint g(void) { h(); }",
     "strtod_l\n\ta\n\tb\n\tc\n\td\n\te\n\tf\ng\n\th\n"},
    {"complementary groups that open a block differently: the body ends",
     "int f(int i)\n{\n#ifdef Sudden_Underflow\n  i = 1;\n#else\n  if (i) {\n#endif\n    a1();\n"
     "#ifndef Sudden_Underflow\n  } else {\n    a2();\n  }\n#endif\n  a3();\n  return 0;\n}\n\n"
     "int g(void)\n{\n  return z();\n}\n",
     "f\n\ta1\n\ta2\n\ta3\ng\n\tz\n"},
};

// The rows about blocks of 64 depend on their filler lengths. Counted from the byte after the
// body's "{", the "=" of the first has " int " (5), 47 letters, ";" and a line end (2) and "  fn_t
// cb " (10) before it, which makes 64. The ";" rows add up the same way: 5 + 48 + 2 + 9, and 5 +
// 49 + 3 + 7. Renaming anything in these rows moves the byte off the boundary, and the row would
// still pass without testing it.
TEST(CallscanTodaysC, EachRule) {
  // No configuration is passed, so a condition on a name such as A stays open and its branches are
  // read; the literal 0 conditions are still skipped.
  for (const Fixture& f : kRules) expect_fixture(f);
}

// Whole functions as they are written today.
const std::vector<Fixture> kRealLooking = {
    {"a kernel-style file",
     "// SPDX-License-Identifier: GPL-2.0\n"
     "#include <linux/module.h>\n"
     "static DEFINE_SPINLOCK(lock);\n"
     "static int count;\n"
     "static const struct file_operations fops = {\n"
     "\t.owner = THIS_MODULE,\n"
     "\t.open = demo_open,\n"
     "};\n"
     "static int demo_open(struct inode *inode, struct file *file)\n"
     "{\n"
     "\tunsigned long flags;\n"
     "\n"
     "\tspin_lock_irqsave(&lock, flags);  // don't sleep here\n"
     "#ifdef CONFIG_DEBUG\n"
     "\tif (count++ > 1) {\n"
     "\t\tpr_debug(\"open %d\\n\", count);\n"
     "#else\n"
     "\tif (count++) {\n"
     "#endif\n"
     "\t\tfile->f_op->release(inode, file);\n"
     "\t}\n"
     "\tspin_unlock_irqrestore(&lock, flags);\n"
     "\treturn 0;\n"
     "}\n"
     "EXPORT_SYMBOL_GPL(demo_open);\n"
     "\n"
     "static int __init demo_init(void)\n"
     "{\n"
     "\treturn misc_register(&demo_device) ?: 0;\n"
     "}\n"
     "module_init(demo_init);\n",
     "demo_open\n\tspin_lock_irqsave\n\tpr_debug\n\tspin_unlock_irqrestore\ndemo_init\n\tmisc_register\n"},
    {"a library-style file with prototypes first",
     "static int copy_text(char *to, const char *from);\n"
     "static int compare(const void *a, const void *b);\n"
     "SQLITE_API int sqlite3_open(const char *name, sqlite3 **db) {\n"
     "  int rc = copy_text(buf, name);\n"
     "  if (rc) return sqlite3MisuseError(__LINE__);\n"
     "  qsort(a, n, sizeof(a[0]), compare);\n"
     "  return db[0]->xOpen(rc);\n"
     "}\n"
     "static int copy_text(char *to, const char *from) {\n"
     "  size_t n = strlen(from) + 1;\n"
     "  memcpy(to, from, n);\n"
     "  return 0;\n"
     "}\n"
     "#if 0\n"
     "static int unused(void) { return old(); }\n"
     "#endif\n",
     "sqlite3_open\n\tcopy_text\n\tsqlite3MisuseError\n\tqsort\ncopy_text\n\tstrlen\n\tmemcpy\n"},
    {"GNU attributes, old style and asm",
     "extern void abort (void) __attribute__ ((__noreturn__));\n"
     "int __attribute__ ((weak)) hook (int n) { return n; }\n"
     "static char *\n"
     "old_style (p, n)\n"
     "     char *p;\n"
     "     int n;\n"
     "{\n"
     "  asm volatile (\"nop\" ::: \"memory\");\n"
     "  if (n < 0)\n"
     "    abort ();\n"
     "  return xstrdup (p);\n"
     "}\n",
     "hook\nold_style\n\tabort\n\txstrdup\n"},
};

// These rows let the rules meet in one source. In demo_open the #ifdef and the #else branch each
// open an "if" block and one "}" after the #endif closes it; were the depth wrong there, demo_init
// would not be listed as a function of its own. The call through f_op and the macro uses around
// the functions must leave no trace in the list.
TEST(CallscanTodaysC, RealLookingCode) {
  for (const Fixture& f : kRealLooking) expect_fixture(f);
}

// The configuration header that decides the branches of the fixtures below.
std::shared_ptr<const callscan::Configuration> configuration() {
  // Built as a changeable object, because take_line has to fill it, and turned into a pointer to
  // const on return, so scanners can share it but not alter it.
  auto config = std::make_shared<callscan::Configuration>();
  // Defined and not zero, so #ifdef CONFIG_SMP and #if CONFIG_SMP both come out true.
  config->take_line("#define CONFIG_SMP 1");
  // The rows below compare this number: with 250, "> 100" and "== 250" hold and ">= 1000" does
  // not. Another value would change the expected lists.
  config->take_line("#define CONFIG_HZ 250");
  // An #undef makes the name known to be undefined, which is not the same as never naming it:
  // #ifdef CONFIG_DEBUG is decided false and its branch dropped, while #ifdef CONFIG_UNKNOWN stays
  // undecided and both of its branches are read.
  config->take_line("#undef CONFIG_DEBUG");
  return config;
}

// Each rule of the decided branches, on a list written by hand.
const std::vector<Fixture> kConfiguredRules = {
    {"a decided-false #ifdef is passed over", "#ifdef CONFIG_DEBUG\nint d(void) { }\n#endif\nint f(void) { }", "f\n"},
    {"a decided-true #ifdef passes over its #else",
     "#ifdef CONFIG_SMP\nint s(void) { a(); }\n#else\nint u(void) { b(); }\n#endif", "s\n\ta\n"},
    {"#ifndef", "#ifndef CONFIG_SMP\nint s(void) { }\n#endif\n#ifndef CONFIG_DEBUG\nint d(void) { }\n#endif", "d\n"},
    {"an undecided condition reads every branch",
     "#ifdef CONFIG_UNKNOWN\nint a(void) { }\n#else\nint b(void) { }\n#endif", "a\nb\n"},
    {"#if with a value", "#if CONFIG_HZ > 100\nint fast(void) { }\n#else\nint slow(void) { }\n#endif", "fast\n"},
    {"an #elif after a decided-true branch is passed over",
     "#if CONFIG_SMP\nint a(void) { }\n#elif CONFIG_UNKNOWN\nint b(void) { }\n#else\nint c(void) { }\n#endif", "a\n"},
    {"a decided-true #elif passes over the branches after it",
     "#if CONFIG_UNKNOWN\nint a(void) { }\n#elif defined(CONFIG_SMP)\nint b(void) { }\n#elif 1\nint c(void) { }\n"
     "#else\nint d(void) { }\n#endif",
     "a\nb\n"},
    {"a decided-false #if and #elif leave the #else",
     "#if CONFIG_DEBUG\nint a(void) { }\n#elif !CONFIG_SMP\nint b(void) { }\n#else\nint c(void) { }\n#endif", "c\n"},
    {"#elifdef and #elifndef",
     "#if CONFIG_DEBUG\nint a(void) { }\n#elifndef CONFIG_SMP\nint b(void) { }\n#elifdef CONFIG_SMP\nint c(void) { }\n"
     "#endif",
     "c\n"},
    {"a decided branch inside a body",
     "int f(void) {\n#ifdef CONFIG_SMP\n  if (x) {\n#else\n  {\n#endif\n    g();\n  }\n  h();\n}\nint k(void) { }",
     "f\n\tg\n\th\nk\n"},
    {"groups nested in a passed-over branch",
     "#ifndef CONFIG_SMP\n#if 1\nint a(void) { }\n#else\n#endif\n#endif\nint b(void) { }", "b\n"},
    {"a condition across a continuation line and a comment",
     "#if defined(CONFIG_SMP) && \\\n  /* why */ CONFIG_HZ == 250 // now\nint a(void) { }\n#else\nint b(void) { }\n#endif",
     "a\n"},
    {"a backslash in a condition passes over the byte after it: no quote hides the comment",
     "#if CONFIG_SMP \\\" /* \nint a(void) { }\n#endif\nint b(void) { }", ""},
    {"#ifdef with more than a name is undecided", "#ifdef CONFIG_DEBUG junk\nint a(void) { }\n#endif", "a\n"},
};

TEST(CallscanTodaysC, TheConfigurationDecidesBranches) {
  // One object serves all the rows; scanners see it as const, so the order of the rows makes no
  // difference.
  const auto config = configuration();
  for (const Fixture& f : kConfiguredRules) expect_fixture(f, config);
}

// A file as a configured build reads it: some conditions decided, others
// left; the expected list is written by hand.
TEST(CallscanTodaysC, AFileWithSomeConditionsDecided) {
  // The groups cover the possible outcomes: a true #ifdef with an #else, a false #if before an
  // unknown #elif, an "||" of a false and an unknown side, and a true #ifndef.
  const std::string source =
      "#include \"config.h\"\n"
      "#ifdef CONFIG_SMP\n"
      "static int cpu_count(void) { return smp_count(); }\n"
      "#else\n"
      "static int cpu_count(void) { return 1; }\n"
      "#endif\n"
      "int tick(void)\n"
      "{\n"
      "#if CONFIG_HZ >= 1000\n"
      "\tfine_tick();\n"
      "#elif defined(CONFIG_NO_HZ)\n"
      "\tidle_tick();\n"
      "#else\n"
      "\tcoarse_tick();\n"
      "#endif\n"
      "#if defined(CONFIG_DEBUG) || CONFIG_VERBOSE\n"
      "\ttrace_tick();\n"
      "#endif\n"
      "#ifndef CONFIG_DEBUG\n"
      "\tfast_path();\n"
      "#endif\n"
      "\treturn cpu_count();\n"
      "}\n";
  // CONFIG_HZ is 250, so fine_tick is dropped. CONFIG_NO_HZ is not in the configuration, so
  // idle_tick and coarse_tick both stay. CONFIG_DEBUG is known to be undefined, but CONFIG_VERBOSE
  // is unknown, so the "||" stays open and trace_tick is read. cpu_count is listed once as a
  // function, because its #else version is passed over.
  const std::string list =
      "cpu_count\n\tsmp_count\n"
      "tick\n\tidle_tick\n\tcoarse_tick\n\ttrace_tick\n\tfast_path\n\tcpu_count\n";
  // The row and the configuration are temporaries bound to const references; they live until the
  // call has returned, which covers all 16 scans.
  expect_fixture({"a configured file", source, list}, configuration());
}


// Runs the source only with the whole buffer, once for each reading, instead of going through all
// the refill sizes.
TEST(CallscanTodaysC, DeepConditionalsStayBounded) {
  // Far more open groups than are kept: read straight through, no crash.
  std::string source;
  // Opens every group before any code, so f is read with 100000 conditionals still open.
  for (int i = 0; i < 100000; ++i) source += "#if A\n";
  source += "int f(void) { g(); }\n";
  // Each round meets one open group: its #else branch opens a brace that nothing closes, then the
  // #endif ends the group.
  for (int i = 0; i < 100000; ++i) source += "#else\n{\n#endif\n";
  source += "int h(void) { k(); }\n";
  Scan result = scan(source, true);
  // substr takes up to 7 characters and the expected text has 5, so this holds only if the output
  // stops after the line of g; h and k, which come after the unclosed braces, are not listed.
  EXPECT_EQ(result.out.substr(0, 7), "f\n\tg\n");
  EXPECT_EQ(result.err, "");
  // The third argument turns skimming off; the plain reading has to give the same text on the same
  // source.
  EXPECT_EQ(scan(source, true, false).out, result.out);
}

// Pieces that lead the -m reader into every state and out of it again.
const std::vector<std::string> kPieces = {
    " ", "\t", "\n", "\r", "\f", "{", "}", "(", ")", "[", "]", ";", ",", "=", "==", "*", "/", "/*", "*/", "//",
    "\\", "\\\n", "'", "\"", "\\'", "\\\"", "#", "\n#", "\n#if 0\n", "\n#if A\n", "\n#ifdef B\n", "\n#elif 0\n",
    "\n#elif C\n", "\n#else\n", "\n#endif\n", "\n#define M(a) f(a) \\\n g(a)\n", "\n#include \"x'y\"\n", ".", "..",
    "...", "->", "-", ">", "0", "1'000", "0x1F", ".5", "1e+5", "u8\"x\"", "L'{'", "f", "g", "foo", "_x9", "int",
    "void", "struct", "enum", "extern", "\"C\"", "return", "else", "goto", "asm", "volatile", "__attribute__",
    "typeof", "_Generic", "sizeof", "exit", "static_assert", "f(", "g (", "f(void)", "f(a, b)", "(3, 4)", "int f(void) {",
    "x.y(", "p->q(", "int g(void);", "\x80", "\xc3\xa9", "\x1a", std::string(1, '\0'), std::string(199, 'n'),
    std::string(200, 'm') + "(", std::string(40, ' '), std::string(20, '/'),
};

// Draws pieces with replacement and joins them without a separator, so neighbours can form tokens
// that neither holds alone: "/" followed by "*" opens a comment. The generator is taken by
// reference, because a copy would hand each round the same source.
std::string random_source(std::mt19937& random, std::size_t pieces) {
  // Both ends of the distribution are included, hence the size less one; kPieces must not be
  // empty, or the subtraction would wrap around.
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string source;
  // Appending a std::string goes by its length, so the piece made of one zero byte is kept and
  // does not cut the source short.
  for (std::size_t i = 0; i < pieces; ++i) source += kPieces[pick(random)];
  return source;
}

// Takes the plain reading over the whole buffer as the reference and compares 16 further scans
// with it. This shows that the readings agree, not that the list is right; the handwritten rows
// above are there for that. An ASSERT leaves only this function, so a caller that loops has to
// look at HasFatalFailure itself.
void expect_skim_agrees(const std::string& source, const std::string& label) {
  // Read once, outside the loops, so each combination is measured against the same text.
  Scan plain = scan(source, true, false);
  for (std::size_t refill_size : kRefillSizes) {
    for (bool skim : {true, false}) {
      Scan result = scan(source, true, skim, refill_size);
      // The source goes through PrintToString, which escapes control bytes, and is cut to its
      // first 600 bytes to keep the message readable. When the difference lies further on, the
      // label with its round number is the way back to the input.
      ASSERT_EQ(result.out, plain.out) << label << (skim ? "" : ", plain reading") << ", refill size " << refill_size
                                       << "\nsource: " << testing::PrintToString(source.substr(0, 600));
      ASSERT_EQ(result.err, plain.err) << label;
    }
  }
}

// Makes sources of up to 200 pieces, with quotes, comments, directives and braces left open at
// random, so most of them are not valid C. No list is expected by hand; agreement is the whole
// test.
TEST(CallscanTodaysC, SkimmerAgreesWithThePlainReadingOnRandomInput) {
  // The fixed seed makes a failing round come back on the next run. The engine's numbers are set
  // by the standard but the distributions' results are not, so another standard library may
  // produce other sources.
  std::mt19937 random(20261220);
  // A length of 0 is allowed and tests the empty source.
  std::uniform_int_distribution<std::size_t> length(0, 200);
  for (int round = 0; round < 1500; ++round) {
    // The round number goes into the label because earlier draws decide this source: to get it
    // again, the rounds before it have to be run as well.
    expect_skim_agrees(random_source(random, length(random)), "random input " + std::to_string(round));
    // Without this check the loop would go on after a failed ASSERT and could report hundreds of
    // further sources.
    if (HasFatalFailure()) return;
  }
}

TEST(CallscanTodaysC, SkimmerAgreesWithThePlainReadingOnRandomBytes) {
  // A hexadecimal escape takes in every hexadecimal digit that follows it, so \x80 stands at the
  // end, where nothing can be drawn into it.
  const std::string alphabet = " \t\n{}()[];,=*/'\"\\#.->_afgint019\x80";
  std::mt19937 random(11);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::size_t> length(0, 150);
  for (int round = 0; round < 1500; ++round) {
    // Starting inside a body puts the random bytes where calls are collected. No closing brace is
    // added, so the input often ends in the middle of a body, a comment or a constant.
    std::string source = "int f(void) {";
    // The length is drawn once, in the loop's initialiser. n is unsigned, and testing it before
    // the decrement keeps a length of 0 from wrapping.
    for (std::size_t n = length(random); n > 0; --n) source += alphabet[pick(random)];
    expect_skim_agrees(source, "random bytes " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Declarators of locals and function pointers, calls of them, "=" and "=="
// cut by buffer boundaries, and branches that disagree on braces: the
// skimmer settles some of them within its buffer and leaves the others to
// the lexer, and both must end alike.
TEST(CallscanTodaysC, SkimmerAgreesWithThePlainReadingOnDeclarators) {
  // Whole declarators and calls such as "T cb = g;" and "cb(2);" stand beside their fragments: the
  // whole ones make a local and its call meet often enough, the fragments give broken forms of
  // them. "= =" next to "==" separates two assignments from one comparison.
  const std::vector<std::string> pieces = {
      "f", "fp", "T", "cb", "const", "int", " ", "\n", "\t", "(", "(*", "( *", "*", ")", ")(", "(int)", ";", "=",
      "==", "= =", "!=", "<=", ",", "{", "}", "/**/", "//x\n", "\\\n", "\n#if A\n", "\n#else\n", "\n#endif\n",
      "T (*fp)(int);", "fp(1);", "T cb = g;", "cb(2);", "x == y;", "\"=\"", "'('", "->", "."};
  std::mt19937 random(2027);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 300);
  for (int round = 0; round < 1500; ++round) {
    // The parameters include a function pointer and a named type, so a list of parameters has been
    // read before the first random piece.
    std::string source = "int f(int a, void (*p)(void), T q) {";
    for (int n = length(random); n > 0; --n) source += pieces[pick(random)];
    // The added brace and the function g make a difference in depth visible: if one reading ended
    // the body of f earlier than the other, g and its call of h would come out differently.
    source += "}\nint g(void) { h(); }";
    expect_skim_agrees(source, "declarators " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Runs of name bytes of every length up to well past 16 (digits and bytes
// of 0x80 and above at any place in them) between the bytes that matter,
// in bodies longer than a block of 64: the skimmer steps back over long
// runs and takes several hits from one block.
TEST(CallscanTodaysC, SkimmerAgreesWithThePlainReadingOnLongRuns) {
  // Holds the ends of the ranges, such as a, Z, 0, 9, 0x80 and 0xff, where a comparison that is
  // off by one would show. The backslash of \xff ends the escape before it.
  const std::string name_bytes = "_aZq09\x80\xff";
  // The bytes that end a run or change the reading, among them "(" directly after a name and after
  // a blank or tab, and "#" both within a line and at its start.
  const std::string between[] = {"(", " (", "\t(", ")", "{", "}", "'", "\"", "/", "//x\n", "/*x*/", "#",
                                 "\n#", ".", "->", "-", " ", "\n", "\\\n", ";", "=", ","};
  std::mt19937 random(64);
  std::uniform_int_distribution<std::size_t> pick_byte(0, name_bytes.size() - 1);
  std::uniform_int_distribution<std::size_t> pick_between(0, std::size(between) - 1);
  // Runs from 0 to 40 bytes lie on both sides of 16; a run of 0 puts two separators next to each
  // other.
  std::uniform_int_distribution<std::size_t> run_length(0, 40);
  // At least one piece and up to 60, so a source can reach some 2700 bytes and span many blocks of
  // 64, while short ones end before the first block is full.
  std::uniform_int_distribution<int> pieces(1, 60);
  for (int round = 0; round < 600; ++round) {
    std::string source = "int f(void) {";
    for (int n = pieces(random); n > 0; --n) {
      // Each byte is drawn on its own, so a run may begin with a digit or have a byte of 0x80 and
      // above anywhere in it, and the skimmer has to find the start of the run to tell whether it
      // is a name.
      for (std::size_t k = run_length(random); k > 0; --k) source += name_bytes[pick_byte(random)];
      source += between[pick_between(random)];
    }
    expect_skim_agrees(source, "long runs " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

// Sources made only of function definitions with bodies, with nothing that
// the two modes read differently: both give the same call list.
class PlainDefinitions {
 public:
  // The seed alone decides the whole text, so a seed that fails can be tried again without running
  // those before it.
  explicit PlainDefinitions(unsigned seed) : random_(seed) {}

  // Joins one to six definitions. A second call on the same object continues from the generator's
  // current state and gives another text. Names are drawn with replacement, so a name may be
  // defined twice or be called in its own body.
  std::string source() {
    std::string text;
    for (int n = pick(1, 6); n > 0; --n) {
      // The order in which the operands of + are evaluated is left to the compiler, and the draws
      // come from one generator, so the text for a seed may vary between compilers; each result is
      // still a plain definition.
      text += std::string(kTypes[pick(0, std::size(kTypes) - 1)]) + name() + "(" +
              kParameters[pick(0, std::size(kParameters) - 1)] + ")\n{\n";
      statements(text, 0);
      text += "}\n";
    }
    return text;
  }

 private:
  // Each entry carries the blank or line end that it needs, because the name is appended directly.
  // The empty one gives a definition without type words.
  static constexpr const char* kTypes[] = {"int ", "static void ", "char *", "", "unsigned long\n"};
  // None of the parameter names a, b and p occurs in kNames. With -m a call of a parameter is left
  // out of the list, so a name in both tables would make the two modes differ.
  static constexpr const char* kParameters[] = {"", "void", "int a", "int a, char *b", "struct s *p, ..."};

  // Both ends are included, which is why the callers pass the size of a table less one.
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  std::string name() { return kNames[static_cast<std::size_t>(pick(0, std::size(kNames) - 1))]; }

  // Writes a name, its "(" with a blank before it one time in four, up to two arguments and the
  // ")". Arguments may be calls themselves, so the nested names follow the outer one in the list.
  std::string call(int depth) {
    std::string text = name() + (pick(0, 3) == 0 ? " (" : "(");
    for (int n = pick(0, 2); n > 0; --n) {
      // Puts a comma before the second of two arguments only. With two arguments n is 2 at the
      // first, so nothing is added, and 1 at the second, where the text no longer ends in "(".
      // With a single argument n is 1 at once, but the text still ends in "(". This relies on no
      // argument text ending in "(".
      if (n != 2 && text.back() != '(') text += ", ";
      // From depth 3 on, only the plain x is left to choose, which ends the recursion: an outer
      // call at depth 0 holds at most three further calls inside one another.
      switch (depth > 2 ? 0 : pick(0, 4)) {
        case 0: text += "x"; break;
        case 1: text += call(depth + 1); break;
        // The brace and parenthesis inside the string, like the brace in the next case, would
        // upset the count if either mode read constants as code.
        case 2: text += "\"s { (\""; break;
        case 3: text += "'}'"; break;
        default: text += "1 + y[2]"; break;
      }
    }
    return text + ")";
  }

  // Appends up to four statements to text. At depth 3 the choice shrinks to the first three cases,
  // none of which opens a block, so blocks nest at most three deep and the recursion ends.
  void statements(std::string& text, int depth) {
    for (int n = pick(0, 4); n > 0; --n) {
      switch (depth > 2 ? pick(0, 2) : pick(0, 6)) {
        case 0: text += "  " + call(0) + ";\n"; break;
        case 1: text += "  x = " + call(0) + ";\n"; break;
        case 2: text += "  /* " + call(0) + " { */\n"; break;
        case 3: text += "  return " + call(0) + ";\n"; break;
        // The block is closed here, after the recursive call returns, so braces stay balanced
        // whatever the inner statements are. The brace stands on the line of the condition, and in
        // the while case on a line of its own.
        case 4:
          text += "  if (" + call(0) + ") {\n";
          statements(text, depth + 1);
          text += "  }\n";
          break;
        case 5:
          text += "  while (y)\n  {\n";
          statements(text, depth + 1);
          text += "  }\n";
          break;
        // A local declaration without a call. Its name z must stay out of kNames, since -m leaves
        // out calls of locals.
        default: text += "  int z = 1;\n"; break;
      }
    }
  }

  // Names are free to be added as long as both modes list them: no keyword or attribute word, and
  // none of the parameters and variables a, b, p, x, y and z used above.
  static constexpr const char* kNames[] = {"f", "g", "main", "copy_text", "_x", "n2", "Alpha", "read_word"};
  // Shared by all the methods, so each draw depends on those before it; adding a draw anywhere
  // changes the text for every seed.
  std::mt19937 random_;
};

// Builds 500 sources, each from its own seed, and compares the two modes with each other, not with
// a written list. The ASSERTs stand in the test body itself, so the first difference ends the test
// without a check of HasFatalFailure.
TEST(CallscanTodaysC, SameAsTheDefaultOnPlainDefinitions) {
  for (unsigned seed = 0; seed < 500; ++seed) {
    std::string source = PlainDefinitions(seed).source();
    Scan classic = scan(source, false);
    Scan todays = scan(source, true);
    // The message shows the whole source, as these texts are short and printable.
    ASSERT_EQ(todays.out, classic.out) << "source:\n" << source;
    ASSERT_EQ(todays.err, classic.err);
  }
}

}  // namespace
