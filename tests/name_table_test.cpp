#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/name_order.h"
#include "common/name_table.h"

namespace {

using common::NameId;
using common::NameTable;

TEST(NameTable, OneDenseIdPerNameThroughGrowth) {
  // Prefixes, the empty name, NUL and high bytes are names of their own; a
  // name larger than an arena block is kept whole beside the small ones.
  std::vector<std::string> names = {"", "a", std::string(1, '\0'), std::string(3 << 20, 'x'), "name1", "name1\xff"};
  for (int i = 0; i < 200000; ++i) names.push_back("name_" + std::to_string(i));
  NameTable table;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % 1000 == 0) table.reserve(table.size() + 1);
    ASSERT_EQ(table.intern(names[i]), i) << "first time, name " << i;
  }
  ASSERT_EQ(table.size(), names.size());

  std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<NameId> again(views.size());
  table.intern_all(views, again.data());
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(again[i], i) << "interned again, name " << i;
    ASSERT_EQ(table.find(names[i]), i) << "found, name " << i;
    ASSERT_EQ(table.text(static_cast<NameId>(i)), names[i]);
    ASSERT_EQ(table.text_at(table.place(static_cast<NameId>(i))), names[i]);
  }
  EXPECT_EQ(table.size(), names.size());
  for (std::string_view absent : {"b", "name_200000", "name", "name1\xfe"}) EXPECT_EQ(table.find(absent), NameTable::kNoName);
  EXPECT_EQ(NameTable().find("a"), NameTable::kNoName);
}

TEST(NameTable, ByteOrderMatchesTheNameComparison) {
  // Long shared beginnings, ends at and around the seven- and eight-byte
  // steps, NUL, 0x01, 0x7F and high bytes, where the leading bytes alone
  // cannot decide.
  std::mt19937 random(99);
  const std::string alphabet("\0\x01" "ab\x7f\x80\xff", 7);
  const std::vector<std::string> beginnings = {"",
                                               "common_prefix_",
                                               "seven_7",
                                               "exactly8",
                                               "fourteen_bytes",
                                               "exactly8exactly8",
                                               std::string(40, 'z'),
                                               std::string("ab\0\0", 4)};
  std::vector<std::string> names = {"", "ab", std::string("ab\0", 3), std::string(1, '\0'), std::string(7, '\0'),
                                    std::string(8, '\0'), "abcdefg", "abcdefgh", std::string("abcdefg\0", 8),
                                    "abcdefg\xff"};
  for (int i = 0; i < 20000; ++i) {
    std::string name = beginnings[random() % beginnings.size()];
    for (int n = static_cast<int>(random() % 17); n > 0; --n) name += alphabet[random() % alphabet.size()];
    names.push_back(name);
  }
  NameTable table;
  for (const std::string& name : names) table.intern(name);
  table.release_index();  // the order needs no index

  std::vector<std::string> expected(names);
  std::sort(expected.begin(), expected.end());  // std::string orders by unsigned bytes
  expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
  std::vector<std::string> sorted;
  for (NameId id : table.ids_in_byte_order()) sorted.emplace_back(table.text(id));
  EXPECT_EQ(sorted, expected);
  EXPECT_TRUE(NameTable().ids_in_byte_order().empty());
}

TEST(NameTable, ReservingMoreIdsThanThereAreFails) {
  NameTable table;
  EXPECT_THROW(table.reserve(std::size_t{NameTable::kNoName} + 1), std::bad_alloc);
  EXPECT_EQ(table.intern("after"), 0u);
}

}  // namespace
