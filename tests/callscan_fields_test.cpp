// callscan -m -n -f: the field records, each rule on its smallest source,
// at every buffer boundary; the records only add lines to the list.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "callscan/driver.h"
#include "common/located_list.h"
#include "common/output.h"
#include "common/text_stream.h"

namespace {

// Checks the field records that callscan adds to a located list, and how a reader of such a list
// treats them. scan runs a source held in memory through a Scanner and returns the list as text;
// lines_where splits that text into records and other lines, so a test can compare either part.
// The table kRules drives two tests, one on the records and one on the lines around them. Kept
// collects what the list reader hands on, and the last test scans generated sources nested 5000
// deep.
std::string scan(std::string_view source, bool fields, std::size_t refill_size = 0) {
  std::string out, err;
  common::Console console(&out, &err);
  callscan::Scanner scanner(console);
  scanner.set_todays_c();
  scanner.set_located();
  if (fields) scanner.set_fields();
  common::TextStream in;
  in.attach_memory(source, refill_size);
  scanner.scan_stream(in, "t.c");
  // The list must reach out before the return, because the return value is made before console is
  // destroyed.
  console.out().flush();
  return out;
}

// The lines of a list that are field records, and those that are not.
std::string lines_where(std::string_view list, bool records) {
  std::string kept;
  while (!list.empty()) {
    const std::size_t end = list.find('\n');
    // end + 1 keeps the line feed in the line, so the kept lines join into exact bytes of the
    // list. This relies on each line ending in a line feed.
    const std::string_view line = list.substr(0, end + 1);
    list.remove_prefix(line.size());
    // The kind is asked of the text without its line feed; kFile is the answer for a line that is
    // no field record.
    const bool record = located_list::field_record_kind(line.substr(0, line.size() - 1)) != located_list::Line::kFile;
    if (record == records) kept += line;
  }
  return kept;
}

// One source and the exact records it must give. The last number of a record is its source line,
// "-" stands for a member without a named type, and "?" for a first name whose type is not known.
struct Fixture {
  const char* description;
  const char* source;
  // Compared as a whole, in order, so an empty string demands that the source gives no record.
  const char* records;
};

// Places without a designator count from 0: in { "a", cmd_a } the name is the second item and
// gives "#1", and in { 1, { f_in } } it gives "#1.#0". In a longer path only the first name is
// replaced by its type: with dev a struct dev, dev->drv->ops.remove becomes dev.drv.ops.remove.
const Fixture kRules[] = {
    {"every field in order, with its type where it names one, pointers dropped",
     "struct dev {\n struct driver *driver;\n const bus_t *bus, **buses;\n int (*probe)(struct dev *d);\n int n;\n};\n",
     "{dev.driver driver 2\n{dev.bus bus_t 3\n{dev.buses bus_t 3\n{dev.probe - 4\n{dev.n - 5\n"},
    {"a nested member list gives its declarator its tag",
     "struct outer {\n struct inner { ops_t *ops; } in;\n};\n", "{inner.ops ops_t 2\n{outer.in inner 2\n"},
    {"typedefs of tags and names; an anonymous structure takes its typedef's name",
     "typedef struct dev dev_t;\ntypedef dev_t handle;\ntypedef struct {\n struct ops *ops;\n} hook_t;\n",
     "~dev_t dev 1\n~handle dev_t 2\n{hook_t.ops ops 4\n"},
    {"designated initialisers, & and casts before the name",
     "static const struct ops o = {\n .probe = foo_probe,\n .remove = &foo_remove,\n .cb = (cb_t) foo_cb,\n"
     " .n = 3, .m = a + b,\n};\n",
     "=ops.probe foo_probe 2\n=ops.remove foo_remove 3\n=ops.cb foo_cb 4\n"},
    {"nested designators and braces, [INDEX] and whole names in a member's braces",
     "struct drv d = { .ops.open = f_open, .table = { [OP_READ] = f_read, f_write }, .in = { .close = f_close } };\n",
     "=drv.ops.open f_open 1\n=drv.table f_read 1\n=drv.table f_write 1\n=drv.in.close f_close 1\n"},
    {"arrays of structures; a name without a designator at the top gives none",
     "static struct cmd cmds[] = {\n { .run = cmd_a },\n { .run = cmd_b },\n};\nvoid (*fns[])(void) = { fa, fb };\n",
     "=cmd.run cmd_a 2\n=cmd.run cmd_b 3\n"},
    {"items without a designator take their place; an array's elements do not, nor items after a designator",
     "static struct cmd one = { \"a\", cmd_a };\nstatic struct cmd all[] = {\n { \"b\", cmd_b },\n"
     " { .name = \"c\", cmd_c },\n};\nstruct outer o = { 1, { f_in } };\n",
     "=cmd.#1 cmd_a 1\n=cmd.#1 cmd_b 3\n=outer.#1.#0 f_in 6\n"},
    {"an initialiser in a body", "void f(void) {\n struct ops o = { .open = my_open };\n}\n",
     "=ops.open my_open 2\n"},
    {"assignments to fields, with the declared type of the first name",
     "void f(struct dev *dev, hook_t h) {\n struct ops *o = dev->ops;\n o->probe = foo_probe;\n"
     " dev->drv->ops.remove = &foo_remove;\n h.cb = (cb_t) foo_cb;\n unknown->x = y;\n}\n",
     "=ops.probe foo_probe 3\n=dev.drv.ops.remove foo_remove 4\n=hook_t.cb foo_cb 5\n=?.x y 6\n"},
    {"assignments of locals and of calls are no stores",
     "void f(struct dev *dev, cb_t cb) {\n dev->a = cb;\n dev->b = make();\n dev->c = x + 1;\n}\n", ""},
    {"calls through fields: ->, ., (*...), after a call, across an index",
     "static struct dev *cur;\nvoid f(struct dev *dev, struct dev d) {\n dev->drv->probe(dev);\n d.ops.run(1);\n"
     " (*dev->cb)(2);\n get()->go(3);\n cur->ops[0].stop(4);\n dev->tab[1](5);\n}\n",
     "\t>dev.drv.probe 3\n\t>dev.ops.run 4\n\t>dev.cb 5\n\t>?.go 6\n\t>dev.ops.stop 7\n\t>dev.tab 8\n"},
    {"a local hides a file-scope variable; parameters are of their own function",
     "struct a *x;\nvoid f(struct b *x) { x->m(); }\nvoid g(void) { x->m(); }\nvoid h(void) { struct c *x; x->m(); }\n",
     "\t>b.m 2\n\t>a.m 3\n\t>c.m 4\n"},
    {"members are no calls where no member is called", "void f(struct s *p) { g(p->a, p->b); p->c = 1; }\n", ""},
};

TEST(CallscanFields, EachRuleAtEveryBufferBoundary) {
  for (const Fixture& f : kRules) {
    // Size 0 hands over the whole source at once; size 1 puts a boundary between every two bytes,
    // so each token is cut at each possible place.
    for (std::size_t refill_size : {0, 1, 2, 3, 7, 16, 64}) {
      const std::string list = scan(f.source, true, refill_size);
      EXPECT_EQ(lines_where(list, true), f.records) << f.description << ", refill size " << refill_size;
    }
  }
}

// Compares the full remaining text, so a call or definition line that is moved or changed by the
// records fails as well as a lost one.
TEST(CallscanFields, RecordsOnlyAddLines) {
  for (const Fixture& f : kRules) EXPECT_EQ(lines_where(scan(f.source, true), false), scan(f.source, false)) << f.description;
}

// A reader that does not ask for field records sees the list without them;
// one that asks gets their texts and lines.
struct Kept final : located_list::LineSink {
  bool fields;
  std::string seen;
  explicit Kept(bool with_fields) : fields(with_fields) {}
  // Copies each text into seen, since a Line only refers to its bytes. The kind is written as a
  // number, so the expected strings also pin the values of the kinds.
  void add_lines(std::span<const located_list::Line> lines) override {
    for (const located_list::Line& line : lines)
      seen += std::to_string(line.kind) + ":" + std::string(line.text()) + ":" + std::to_string(line.line) + "\n";
  }
  // The reader's question whether to hand on field records; the test answers it both ways.
  bool wants_fields() const override { return fields; }
};

TEST(CallscanFields, ReadersPassOverRecordsUnlessTheyAsk) {
  // One line of each record kind stands among ordinary lines, so passing over a record must not
  // disturb the definition or call after it.
  const std::string list = std::string(located_list::kHeader) +
                           "\n*t.c\n{dev.drv drv 1\n~dev_t dev 2\n=ops.probe foo 3\nf 4\n\t>dev.drv.probe 5\n\tg 6\n";
  for (bool fields : {false, true}) {
    Kept kept(fields);
    common::TextStream in;
    in.attach_memory(list, 0);
    located_list::read(in, kept);
    EXPECT_EQ(kept.seen, fields ? "0:t.c:0\n5:dev.drv drv:1\n6:dev_t dev:2\n7:ops.probe foo:3\n1:f:4\n8:dev.drv.probe:5\n2:g:6\n"
                                : "0:t.c:0\n1:f:4\n2:g:6\n");
  }
}

}  // namespace

namespace {

// Chains of any depth keep their records short and their room bounded:
// past a length the type is no longer followed.
TEST(CallscanFields, DeepChainsStayShort) {
  // Written out in full, the path would take 5000 times the 12 bytes of ".member_name", about
  // 60000 bytes.
  std::string nested = "struct s x = ";
  for (int i = 0; i < 5000; ++i) nested += "{ .member_name = ";
  nested += "f";
  for (int i = 0; i < 5000; ++i) nested += " }";
  nested += ";\n";
  const std::string stores = lines_where(scan(nested, true), true);
  // The type shows as "?" although the source names struct s, because it is given up along the
  // way; the stored name and its line must still end the record. The limit of 2048 bytes covers
  // all records of the scan together.
  EXPECT_TRUE(stores.starts_with("=?.member_name") && stores.ends_with(" f 1\n") && stores.size() < 2048) << stores;
  // The same depth through "->", where p has a declared type that must likewise end as "?".
  std::string chain = "void g(struct s *p) { p";
  for (int i = 0; i < 5000; ++i) chain += "->member_name";
  chain += "(); }\n";
  const std::string calls = lines_where(scan(chain, true), true);
  EXPECT_TRUE(calls.starts_with("\t>?.member_name") && calls.size() < 2048) << calls;
}

}  // namespace
