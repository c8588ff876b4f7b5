// callscan -m -c: the evaluator of #if conditions against a configuration
// header, case by case (the branches it decides are in
// callscan_todays_c_test.cpp).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "callscan/condition.h"
#include "common/text_stream.h"

namespace {

using callscan::Decision;

// The header the cases are decided by.
constexpr std::string_view kHeader =
    "/* Automatically generated */\n"
    "#define CONFIG_SMP 1\n"
    "#define CONFIG_HZ 250\n"
    "#define CONFIG_NR_CPUS (64)\n"
    "#define CONFIG_BIG 0xFFFFFFFFFFFFFFFF\n"
    "#define CONFIG_NAME \"x\"\n"
    "#define CONFIG_EMPTY\n"
    "#define CONFIG_FN(x) x\n"
    "  #  define SPACED 2 /* a comment */\n"
    "#undef CONFIG_DEBUG\n"
    "#define CONFIG_LATER 1\n"
    "#undef CONFIG_LATER\n"
    "#define CONFIG_AGAIN 0\n"
    "#define CONFIG_AGAIN 3\n"
    "int not_a_define;\n";

// Loads a fresh configuration from kHeader for one test. Where a name has several lines the last
// one counts: CONFIG_AGAIN is set to 0 and then 3, so it compares equal to 3, and CONFIG_LATER is
// defined and then undefined, so it reads as false.
callscan::Configuration configuration() {
  callscan::Configuration config;
  common::TextStream in;
  in.attach_memory(kHeader, 5);
  config.load(in);
  return config;
}

// A condition is true or false by its value as in #if, and undecided when it holds an unknown name
// or something the evaluator does not read. An #undef line makes a name known with value 0, so
// CONFIG_DEBUG is false while CONFIG_UNKNOWN is undecided. With a u suffix the comparison is
// unsigned: in -1 < 0u the left side becomes the largest 64-bit value, hence false. 08 is
// undecided because 8 is not an octal digit.
TEST(CallscanCondition, EvaluatesSimpleIntegerExpressions) {
  const struct {
    const char* condition;
    Decision decision;
  } kCases[] = {
      // Numbers.
      {"0", Decision::kFalse},
      {"1", Decision::kTrue},
      {" 0x10 ", Decision::kTrue},
      {"010 == 8", Decision::kTrue},
      {"08", Decision::kUndecided},
      {"1UL", Decision::kTrue},
      {"1lu == 1", Decision::kTrue},
      {"1x", Decision::kUndecided},
      {"0x", Decision::kUndecided},
      {"99999999999999999999", Decision::kUndecided},
      // Names and defined.
      {"CONFIG_SMP", Decision::kTrue},
      {"CONFIG_DEBUG", Decision::kFalse},
      {"CONFIG_UNKNOWN", Decision::kUndecided},
      {"defined(CONFIG_SMP)", Decision::kTrue},
      {"defined CONFIG_SMP", Decision::kTrue},
      {"defined ( CONFIG_DEBUG )", Decision::kFalse},
      {"!defined(CONFIG_DEBUG)", Decision::kTrue},
      {"defined(CONFIG_UNKNOWN)", Decision::kUndecided},
      {"defined(CONFIG_EMPTY) && defined(CONFIG_FN) && defined(CONFIG_NAME)", Decision::kTrue},
      {"CONFIG_EMPTY", Decision::kUndecided},
      {"CONFIG_NAME", Decision::kUndecided},
      {"CONFIG_FN(1)", Decision::kUndecided},
      {"defined(CONFIG_SMP", Decision::kUndecided},
      {"defined", Decision::kUndecided},
      {"SPACED == 2", Decision::kTrue},
      {"CONFIG_LATER", Decision::kFalse},
      {"CONFIG_AGAIN == 3", Decision::kTrue},
      {"CONFIG_NR_CPUS > 32", Decision::kTrue},
      // Every name must be known, also where && or || would settle it.
      {"CONFIG_SMP || CONFIG_UNKNOWN", Decision::kUndecided},
      {"CONFIG_DEBUG && defined(CONFIG_UNKNOWN)", Decision::kUndecided},
      // Precedence, grouping and unary operators.
      {"1 + 2 * 3 == 7", Decision::kTrue},
      {"(1 + 2) * 3 == 9", Decision::kTrue},
      {"10 - 4 - 3 == 3", Decision::kTrue},
      {"100 / 10 / 5 == 2", Decision::kTrue},
      {"7 % 4 == 3", Decision::kTrue},
      {"-1 < 0", Decision::kTrue},
      {"- -1 == +1", Decision::kTrue},
      {"!0 + !5 == 1", Decision::kTrue},
      {"1 < 2 == 1", Decision::kTrue},
      {"2 >= 2 && 3 <= 2", Decision::kFalse},
      {"0 || 2 > 1 && 0", Decision::kFalse},
      {"1 != 1 || 4 > 3", Decision::kTrue},
      {"CONFIG_HZ == 250 && CONFIG_SMP", Decision::kTrue},
      {"((((1))))", Decision::kTrue},
      // Unsigned arithmetic as in C.
      {"-1 < 0u", Decision::kFalse},
      {"CONFIG_BIG > 0", Decision::kTrue},
      {"0u - 1 > 0", Decision::kTrue},
      // What C leaves undefined, and what the evaluator does not read.
      {"1 / 0", Decision::kUndecided},
      {"1 % 0", Decision::kUndecided},
      {"(-9223372036854775807 - 1) / -1", Decision::kUndecided},
      {"1 << 2", Decision::kUndecided},
      {"1 & 1", Decision::kUndecided},
      {"1 ? 2 : 3", Decision::kUndecided},
      {"~0", Decision::kUndecided},
      {"'a'", Decision::kUndecided},
      {"__has_include(<x.h>)", Decision::kUndecided},
      {"", Decision::kUndecided},
      {"(1", Decision::kUndecided},
      {"1)", Decision::kUndecided},
      {"1 +", Decision::kUndecided},
      {"1 2", Decision::kUndecided},
      {"1 = 1", Decision::kUndecided},
  };
  // Const and shared by the whole table, so no case can change what a later one is decided by.
  const callscan::Configuration config = configuration();
  for (const auto& c : kCases) {
    EXPECT_EQ(callscan::evaluate_condition(c.condition, config), c.decision) << c.condition;
  }
}

// The depth limit lies between 60 levels, which must still be decided, and 65, which must not. The
// 100000 levels check that the evaluator gives up at its limit instead of recursing on until the
// stack is used up.
TEST(CallscanCondition, DeepNestingIsUndecidedNotDeep) {
  const callscan::Configuration config = configuration();
  const std::string shallow = std::string(60, '(') + "1" + std::string(60, ')');
  EXPECT_EQ(callscan::evaluate_condition(shallow, config), Decision::kTrue);
  for (std::size_t depth : {65u, 100000u}) {
    const std::string deep = std::string(depth, '(') + "1" + std::string(depth, ')');
    EXPECT_EQ(callscan::evaluate_condition(deep, config), Decision::kUndecided) << depth;
    // Unary operators count as nesting too. By value, 65 negations of 0 would give 1 and 100000
    // would give 0, yet both must come out undecided.
    std::string negations(depth, '!');
    EXPECT_EQ(callscan::evaluate_condition(negations + "0", config), Decision::kUndecided) << depth;
  }
}

// A header of many names that differ in one place only: each is found
// with its own value, an undefined one stays undefined, and a name the
// header does not hold is undecided.
TEST(CallscanCondition, ManyNamesKeepTheirOwnValues) {
  constexpr int kNames = 60000;
  // The long common beginning puts the difference in the last digits, so a lookup that compares or
  // hashes just the front of a name would mix them up.
  const auto name = [](int i) { return "CONFIG_" + std::string(40, 'X') + std::to_string(i); };
  std::string header;
  for (int i = 0; i < kNames; ++i) header += "#define " + name(i) + " " + std::to_string(i) + "\n";
  // Runs after the defines, so it overrides them for 0, 3, 6 and so on: name 3 ends undefined with
  // value 0, name 4 keeps 4.
  for (int i = 0; i < kNames; i += 3) header += "#undef " + name(i) + "\n";
  callscan::Configuration config;
  common::TextStream in;
  in.attach_memory(header);
  config.load(in);
  for (int i = 0; i < kNames; ++i) {
    const bool undefined = i % 3 == 0;
    // Both results start out wrong on purpose, so the checks below fail if value() returns true
    // without setting them.
    std::int64_t value = -1;
    bool is_unsigned = true;
    ASSERT_EQ(config.defined(name(i)), undefined ? Decision::kFalse : Decision::kTrue) << name(i);
    ASSERT_TRUE(config.value(name(i), value, is_unsigned)) << name(i);
    EXPECT_EQ(value, undefined ? 0 : i) << name(i);  // an undefined name is 0
    EXPECT_FALSE(is_unsigned);
  }
  // The first number past the end, and then the bare common prefix: a name must match in full to
  // be known.
  EXPECT_EQ(config.defined(name(kNames)), Decision::kUndecided);
  EXPECT_EQ(config.defined("CONFIG_"), Decision::kUndecided);
}

}  // namespace
