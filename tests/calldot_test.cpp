#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "calldot/driver.h"
#include "common/link_template.h"
#include "calldot_reference.h"

namespace {

calldot_reference::Drawing draw(const std::string& input, const calldot::Options& options) {
  calldot_reference::Drawing drawing;
  common::Console console(&drawing.out, &drawing.err);
  common::TextStream in;
  in.attach_memory(input);
  calldot::draw_stream(in, options, console);
  console.out().flush();
  return drawing;
}

// Names from a small alphabet, so that many share their first eight bytes
// and the index sees long runs of near-equal texts; quotes, backslashes,
// blanks, tabs and high bytes among them.
std::string random_name(std::mt19937& random) {
  static const std::string alphabet = std::string("ab\"\\ \t") + '\x80' + '\xff';
  std::size_t length = std::uniform_int_distribution<std::size_t>(0, 12)(random);
  std::string name;
  for (std::size_t i = 0; i < length; ++i) name += alphabet[random() % alphabet.size()];
  return name;
}

std::vector<std::string> random_lines(std::mt19937& random, std::size_t count) {
  std::vector<std::string> lines;
  std::vector<std::string> known;
  for (std::size_t i = 0; i < count; ++i) {
    // Names seen before come back often, as they do in real call lists.
    std::string name = !known.empty() && random() % 2 ? known[random() % known.size()] : random_name(random);
    known.push_back(name);
    switch (random() % 8) {
      case 0: lines.push_back(std::string("*").append(name.substr(0, 3)).append(".c")); break;
      case 1:
      case 2: lines.push_back(!name.empty() && name[0] == '\t' ? std::string("d").append(name) : name); break;
      default: lines.push_back(std::string("\t").append(name)); break;
    }
  }
  return lines;
}

TEST(CalldotGraph, MatchesAPlainModelOnRandomCallLists) {
  std::mt19937 random(20261220);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> lines = random_lines(random, 1 + random() % (round < 250 ? 60 : 6000));
    std::string input;
    for (const std::string& line : lines) input += line + "\n";
    for (int variant = 0; variant < 16; ++variant) {
      calldot::Options options;
      options.rules.defined_only = variant & 1;
      options.clusters = variant & 2;
      if (variant & 4) options.rules.depth = random() % 4;
      if (variant & 8) {
        // Roots that are in the lines, and now and then one that is not.
        for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i) {
          std::string name = random() % 5 ? lines[random() % lines.size()] : "absent";
          if (name.starts_with('\t')) name.erase(0, 1);
          options.rules.roots.push_back(name);
        }
      }
      calldot_reference::Options plain{options.rules.roots, options.rules.depth, options.rules.defined_only,
                                       options.clusters};
      calldot_reference::Drawing expected = calldot_reference::draw(input, plain), actual = draw(input, options);
      ASSERT_EQ(actual.out, expected.out) << "round " << round << ", variant " << variant;
      ASSERT_EQ(actual.err, expected.err) << "round " << round << ", variant " << variant;
    }
  }
}

// Enough names that they are quoted in parts, and edges that they are
// written in pieces, several at once: the pieces come out whole and in
// order, with edges left out among them.
TEST(CalldotGraph, MatchesThePlainModelWhenTheEdgesGoInPieces) {
  std::mt19937 random(7);
  std::string input;
  for (int caller = 0; caller < 900; ++caller) {
    input += "*file" + std::to_string(caller % 7) + ".c\nf" + std::to_string(caller) + "\n";
    for (int call = 0; call < 300; ++call) {
      unsigned callee = static_cast<unsigned>(random() % 30000);
      input += "\t" + std::string(callee % 97 == 0 ? "q\"" : "g") + std::to_string(callee) + "\n";
      if (random() % 50 == 0) input += "\tf" + std::to_string(random() % 900) + "\n";
    }
  }
  for (int variant = 0; variant < 3; ++variant) {
    calldot::Options options;
    options.rules.defined_only = variant == 1;
    if (variant == 2) options.rules.roots = {"f3"};
    calldot_reference::Options plain{options.rules.roots, options.rules.depth, options.rules.defined_only,
                                     options.clusters};
    calldot_reference::Drawing expected = calldot_reference::draw(input, plain), actual = draw(input, options);
    ASSERT_TRUE(actual.out == expected.out) << "variant " << variant;
    ASSERT_EQ(actual.err, expected.err) << "variant " << variant;
  }
}

// Long bodies with repeats: a body's callees are kept once each, whether
// they are few, many but repeated (they stay held while repeats are
// dropped), or more than are held at once (they go on in several rounds,
// and the same pair may come again in a later one, or from the caller's
// next body).
TEST(CalldotGraph, MatchesThePlainModelOnLongBodiesWithRepeats) {
  struct BodyShape {
    int calls;
    unsigned distinct;
  };
  const BodyShape shapes[] = {{40, 20}, {40, 40}, {700, 33}, {5000, 300}, {5000, 700}, {5000, 100000}};
  std::mt19937 random(11);
  for (const BodyShape& shape : shapes) {
    std::string input;
    for (int body = 0; body < 6; ++body) {
      input += "*s" + std::to_string(body % 2) + ".c\nf" + std::to_string(body % 4) + "\n";
      for (int call = 0; call < shape.calls; ++call)
        input += "\tg" + std::to_string(random() % shape.distinct) + "\n";
    }
    for (bool clusters : {false, true}) {
      calldot::Options options;
      options.clusters = clusters;
      calldot_reference::Options plain{{}, {}, false, clusters};
      calldot_reference::Drawing expected = calldot_reference::draw(input, plain), actual = draw(input, options);
      ASSERT_TRUE(actual.out == expected.out) << shape.calls << " calls of " << shape.distinct << " names";
      ASSERT_EQ(actual.err, expected.err);
    }
  }
}

TEST(CalldotGraph, OrderOfSectionsDoesNotMatterWithoutClusters) {
  // Joined call lists in either order draw the same graph: the output
  // depends on the set of names and pairs only.
  std::string one = "*a.c\nmain\n\tzeta\n\talpha\n\tmain\n";
  std::string two = "*b.c\nalpha\n\tzeta\n\tputs\nzeta\n";
  calldot::Options options;
  EXPECT_EQ(draw(one + two, options).out, draw(two + one, options).out);
}

struct OptionCase {
  std::vector<std::string_view> args;
  std::vector<std::string> roots;
  std::optional<std::uint64_t> depth;
  bool defined_only, clusters;
  std::vector<std::string> files;
};

TEST(CalldotOptions, UsualForms) {
  const OptionCase cases[] = {
      {{}, {}, {}, false, false, {}},
      {{"-xf", "a"}, {}, {}, true, true, {"a"}},
      {{"-rmain", "-r", "-x", "b"}, {"main", "-x"}, {}, false, false, {"b"}},
      {{"-xd3", "--", "-f"}, {}, 3, true, false, {"-f"}},
      {{"-d", "1", "-d", "07", "-", "-x"}, {}, 7, false, false, {"-", "-x"}},
      {{"-fr", "", "a", "-d", "1"}, {""}, {}, false, true, {"a", "-d", "1"}},
      {{"-d", "99999999999999999999999"}, {}, UINT64_MAX, false, false, {}},
  };
  for (const OptionCase& c : cases) {
    calldot::Options options;
    std::string reason;
    ASSERT_TRUE(calldot::parse_options(c.args, options, reason)) << reason;
    EXPECT_EQ(options.rules.roots, c.roots);
    EXPECT_EQ(options.rules.depth, c.depth);
    EXPECT_EQ(options.rules.defined_only, c.defined_only);
    EXPECT_EQ(options.clusters, c.clusters);
    EXPECT_EQ(options.files, c.files);
  }
}

// {abspath} puts the current directory before a relative path, and keeps an
// absolute one, either without its "." segments; every byte of either that a URL cannot hold as it is
// becomes %HH, whatever the field.
TEST(CalldotLinks, FieldsAndEncoding) {
  struct LinkCase {
    std::string_view text, directory, path;
    std::uint32_t line;
    std::string_view link;
  };
  const LinkCase cases[] = {
      {"vscode://file/{abspath}:{line}", "/home/me/src", "a/b.c", 12, "vscode://file//home/me/src/a/b.c:12"},
      {"vscode://file/{abspath}:{line}", "/home/me/src/", "a/b.c", 12, "vscode://file//home/me/src/a/b.c:12"},
      {"{abspath}", "/", "x.c", 1, "/x.c"},
      {"{abspath}", "/work", "/abs/x.c", 1, "/abs/x.c"},
      {"{abspath}", "", "rel/x.c", 1, "rel/x.c"},
      // No "." segment: a relative path's "./", "/./" inside, "/." at the end.
      {"{abspath}", "/home/me", "./src/./a.c", 2, "/home/me/src/a.c"},
      {"{abspath}", "/home/me/", "././a.c", 2, "/home/me/a.c"},
      {"{abspath}", "/work", "/abs/./x/.", 1, "/abs/x/"},
      {"{abspath}", "/work", "../.x/..y/./z.c", 1, "/work/../.x/..y/z.c"},
      {"{abspath}", "", "./rel/./x.c", 1, "./rel/x.c"},
      {"{path}", "/work", "./rel/./x.c", 1, "./rel/./x.c"},
      {"{abspath}", "/my dir%", "we\"ird #1/\xe9-._~x.c", 3, "/my%20dir%25/we%22ird%20%231/%E9-._~x.c"},
      {"{path}|{line}|{path}", "/unused", "a&b=c?.c", 4294967295u, "a%26b%3Dc%3F.c|4294967295|a%26b%3Dc%3F.c"},
      {"{pat}{line{line}}{}{ABSPATH}", "/d", "x", 7, "{pat}{line7}{}{ABSPATH}"},
      {"", "/d", "x", 7, ""},
  };
  for (const LinkCase& c : cases) {
    common::LinkTemplate links(c.text, c.directory);
    EXPECT_EQ(links.link(c.path, c.line), c.link) << c.text << " " << c.path;
  }
  EXPECT_TRUE(common::LinkTemplate::uses_absolute_path("x{abspath}"));
  EXPECT_FALSE(common::LinkTemplate::uses_absolute_path("x{path}"));
}

// The template alone gives a link its scheme and its host: "./" goes
// before a relative link that a path made begin with "//"; a link whose
// scheme differs from the template's own (in any case), or that a path
// gives a host after a scheme, is not made.
TEST(CalldotLinks, NoSchemeOrHostFromAPath) {
  struct SafetyCase {
    std::string_view text, path;
    std::optional<std::string_view> link;
  };
  const SafetyCase cases[] = {
      {"{path}#L{line}", "//evil.example/share/x.c", ".///evil.example/share/x.c#L5"},
      {"{path}#L{line}", "/abs/x.c", "/abs/x.c#L5"},
      {"/{path}", "/evil.example/x.c", ".///evil.example/x.c"},
      {"{path}:{line}", "javascript", std::nullopt},
      {"{path}:{line}", "JavaScript", std::nullopt},
      {"java{path}:{line}", "script", std::nullopt},
      {"{path}:{line}", "src/a.c", "src/a.c:5"},
      {"file:{path}", "//evil.example/x.c", std::nullopt},
      {"file:{path}", "/home/x.c", "file:/home/x.c"},
      {"file://{abspath}", "/home/x.c", "file:///home/x.c"},
      {"file://{abspath}", "//evil.example/share/x.c", "file:///evil.example/share/x.c"},
      {"vscode://file/{abspath}:{line}", "///evil.example/x.c", "vscode://file//evil.example/x.c:5"},
      {"FILE://{abspath}", "/home/x.c", "FILE:///home/x.c"},
      {"//host/{path}", "a.c", "//host/a.c"},
      {"https://git.example.org/{path}#L{line}", "//evil.example/x.c", "https://git.example.org///evil.example/x.c#L5"},
  };
  for (const SafetyCase& c : cases) {
    common::LinkTemplate links(c.text, "/work");
    EXPECT_EQ(links.link(c.path, 5), c.link) << c.text << " " << c.path;
  }
  EXPECT_EQ(common::url_scheme("vscode://file/x"), "vscode");
  EXPECT_EQ(common::url_scheme("a+b-c.d:x"), "a+b-c.d");
  EXPECT_EQ(common::url_scheme("1a:x"), "");
  EXPECT_EQ(common::url_scheme("src/a.c:3"), "");
  EXPECT_EQ(common::url_scheme("noscheme"), "");
}

TEST(CalldotOptions, LinkTemplate) {
  calldot::Options options;
  std::string reason;
  ASSERT_TRUE(calldot::parse_options({"-xL{path}", "-L", "u:{line}", "a"}, options, reason)) << reason;
  EXPECT_EQ(options.link_template, "u:{line}");
  EXPECT_TRUE(options.rules.defined_only);
  EXPECT_EQ(options.files, std::vector<std::string>{"a"});
}

}  // namespace
