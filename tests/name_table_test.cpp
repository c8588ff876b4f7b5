#include <gtest/gtest.h>

#include <bit>

#include <algorithm>
#include <numeric>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "common/keyed_hash.h"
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
  // A small table has buckets of the first bits of a name only; past 2^16
  // names the buckets are sorted in parts, at the same time.
  for (int count : {3, 300, 20000, 90000}) {
    std::vector<std::string> names = {"", "ab", std::string("ab\0", 3), std::string(1, '\0'), std::string(7, '\0'),
                                      std::string(8, '\0'), "abcdefg", "abcdefgh", std::string("abcdefg\0", 8),
                                      "abcdefg\xff"};
    for (int i = 0; i < count; ++i) {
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
    EXPECT_EQ(sorted, expected) << count << " names";
  }
  EXPECT_TRUE(NameTable().ids_in_byte_order().empty());
}

// The published test vectors of SipHash-2-4 (key 00 01 .. 0f, message 00
// 01 .. of the given length) check the rounds and the message padding that
// SipHash-1-3 shares with it.
TEST(KeyedHash, MatchesThePublishedVectors) {
  common::HashKey key{0x0706050403020100ull, 0x0F0E0D0C0B0A0908ull};
  std::string message;
  for (int i = 0; i < 16; ++i) message += static_cast<char>(i);
  EXPECT_EQ((common::siphash<2, 4>(key, message.substr(0, 0))), 0x726FDB47DD0E0E31ull);
  EXPECT_EQ((common::siphash<2, 4>(key, message.substr(0, 1))), 0x74F839C593DC67FDull);
  EXPECT_EQ((common::siphash<2, 4>(key, message.substr(0, 15))), 0xA129CA6149BE45E5ull);
  EXPECT_NE(common::siphash13(key, "a"), common::siphash13({key.k0 ^ 1, key.k1}, "a"));
}

// The same function with every word gathered byte by byte: the hash reads
// the last word with loads of a fixed size, which must give the same bytes
// at every length and wherever the message stands in memory.
std::uint64_t plain_siphash13(common::HashKey key, std::string_view bytes) {
  std::uint64_t v[4] = {key.k0 ^ 0x736f6d6570736575ull, key.k1 ^ 0x646f72616e646f6dull,
                        key.k0 ^ 0x6c7967656e657261ull, key.k1 ^ 0x7465646279746573ull};
  auto round = [&] {
    v[0] += v[1], v[1] = std::rotl(v[1], 13), v[1] ^= v[0], v[0] = std::rotl(v[0], 32);
    v[2] += v[3], v[3] = std::rotl(v[3], 16), v[3] ^= v[2];
    v[0] += v[3], v[3] = std::rotl(v[3], 21), v[3] ^= v[0];
    v[2] += v[1], v[1] = std::rotl(v[1], 17), v[1] ^= v[2], v[2] = std::rotl(v[2], 32);
  };
  for (std::size_t at = 0; at <= bytes.size(); at += 8) {
    std::uint64_t word = 0;
    for (std::size_t i = at; i < at + 8 && i < bytes.size(); ++i)
      word |= std::uint64_t{static_cast<unsigned char>(bytes[i])} << (8 * (i - at));
    if (at + 8 > bytes.size()) word |= std::uint64_t{bytes.size() & 0xFF} << 56;
    v[3] ^= word;
    round();
    v[0] ^= word;
    if (at + 8 > bytes.size()) break;
  }
  v[2] ^= 0xFF;
  for (int i = 0; i < 3; ++i) round();
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

TEST(KeyedHash, EveryLengthAndPlaceAsWordsGatheredByteByByte) {
  std::string memory;
  for (int i = 0; i < 300; ++i) memory += static_cast<char>((i * 167 + 13) & 0xFF);
  const common::HashKey key{0x0123456789ABCDEFull, 0xFEDCBA9876543210ull};
  for (std::size_t offset = 0; offset < 9; ++offset) {
    for (std::size_t length = 0; length <= 270; ++length) {
      std::string_view message(memory.data() + offset, length);
      ASSERT_EQ(common::siphash13(key, message), plain_siphash13(key, message)) << length << " at " << offset;
    }
  }
}

// Names interned under one key, then found again after the index has
// started over with a fresh key, twice, and interned further.
TEST(NameTable, FreshKeyKeepsIdsAndTexts) {
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) names.push_back("n" + std::to_string(i * 7919));
  NameTable table;
  std::uint64_t stale = table.hash(names[0]);
  for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(table.intern(names[i]), i);
  table.rehash_with_fresh_key();
  table.rehash_with_fresh_key();
  EXPECT_NE(table.hash(names[0]), stale);
  // A hash made under the old key is made again, not trusted.
  EXPECT_EQ(table.find(names[0], stale), 0u);
  EXPECT_EQ(table.intern(names[0], stale), 0u);
  for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(table.intern(names[i]), i) << names[i];
  for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(table.find(names[i]), i) << names[i];
  EXPECT_EQ(table.find("n1"), NameTable::kNoName);
  EXPECT_EQ(table.size(), names.size());
}

// Hashes made ahead by a copy of the key, under the current key, an old
// one, or none at all (kNoHash), give the same ids as a plain intern.
TEST(NameTable, HashesMadeAheadUnderAnyKeyGiveTheSameIds) {
  NameTable table;
  common::NameHasher old_hasher = table.hasher();
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) names.push_back("m" + std::to_string(i * 104729));
  for (std::size_t i = 0; i < 1000; ++i) ASSERT_EQ(table.intern(names[i]), i);
  table.rehash_with_fresh_key();
  common::NameHasher hasher = table.hasher();
  std::vector<std::string_view> views(names.begin(), names.end());
  std::vector<std::uint64_t> made_ahead(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    made_ahead[i] = i % 3 == 0 ? hasher(names[i]) : i % 3 == 1 ? old_hasher(names[i]) : NameTable::kNoHash;
    ASSERT_EQ(table.hash(names[i], made_ahead[i]), table.hash(names[i]));
  }
  std::vector<NameId> ids(names.size());
  table.intern_all(views, made_ahead.data(), ids.data());
  for (std::size_t i = 0; i < names.size(); ++i) ASSERT_EQ(ids[i], i) << names[i];
  EXPECT_EQ(table.size(), names.size());
}

// Records are packed byte by byte: lengths on both sides of the one-byte
// length field's limit, and records that end a 1 MiB block exactly, just
// short of it or are larger than a block, with the places of the ids learnt
// between adds as well as all at once.
// Lengths first, first + 1 and so on, count of them: names of one length each.
std::vector<std::size_t> lengths_from(std::size_t first, std::size_t count) {
  std::vector<std::size_t> lengths(count);
  std::iota(lengths.begin(), lengths.end(), first);
  return lengths;
}

TEST(NameTable, RecordsOfEveryLengthClassAcrossBlockEnds) {
  const std::size_t kBlock = std::size_t{1} << 20;
  struct Case {
    const char* what;
    std::vector<std::size_t> lengths;
  };
  const std::vector<Case> cases = {
      {"one-byte length and its limit", {0, 1, 253, 254, 255, 256, 1000, 2, 254}},
      // The first record has a one-byte length: 5 bytes of header.
      {"a block filled exactly", {kBlock - 5 - 10, 5, 0, 7}},
      {"a block filled but for one byte", {kBlock - 5 - 11, 5, 1, 3}},
      {"records larger than a block", {3, kBlock + 1, 2, 2 * kBlock, 0, kBlock - 9, 4}},
      // The first blocks are smaller, each twice the one before.
      {"records past the growing blocks", {40000, 30000, 70000, 100000, 200000, 300000, 5, 600000, 1}},
      {"short records through the growing blocks", lengths_from(1000, 1500)},
  };
  for (const Case& c : cases) {
    for (bool learn_as_added : {false, true}) {
      NameTable table;
      std::vector<std::string> names;
      for (std::size_t i = 0; i < c.lengths.size(); ++i) {
        std::string name(c.lengths[i], static_cast<char>('a' + i % 26));
        if (!name.empty()) name.back() = static_cast<char>('0' + i % 10);  // each distinct
        names.push_back(name);
        ASSERT_EQ(table.intern(name), i) << c.what;
        if (learn_as_added) {
          ASSERT_EQ(table.text(static_cast<NameId>(i)), name) << c.what;
        }
      }
      std::vector<NameId> walked;
      table.for_each_place([&](NameId id, NameTable::Place place) {
        walked.push_back(id);
        EXPECT_EQ(table.text_at(place), names[id]) << c.what << ", name " << id;
        EXPECT_EQ(table.id_at(place), id) << c.what;
      });
      EXPECT_EQ(walked.size(), names.size()) << c.what;
      for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(table.text(static_cast<NameId>(i)), names[i]) << c.what << ", name " << i;
        EXPECT_EQ(table.find(names[i]), i) << c.what << ", name " << i;
      }
      std::vector<std::string> expected(names);
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      std::vector<std::string> sorted;
      for (NameTable::Place place : table.places_in_byte_order()) sorted.emplace_back(table.text_at(place));
      EXPECT_EQ(sorted, expected) << c.what;
    }
  }
}

// The index is built again from the records at every size: every name
// stays found across each growth, and its record gives its id back.
TEST(NameTable, IdsStayThroughEveryIndexSize) {
  NameTable table;
  std::vector<std::string> names;
  for (int i = 0; i < 30000; ++i) names.push_back("n" + std::to_string(i));
  for (std::size_t i = 0; i < names.size(); ++i) {
    ASSERT_EQ(table.intern(names[i]), i) << names[i];
    // Just after each growth, every name before it is looked up again.
    if ((i & (i - 1)) == 0 || i % 1434 == 0) {
      for (std::size_t j = 0; j <= i; ++j) ASSERT_EQ(table.find(names[j]), j) << names[j] << " after " << i;
    }
  }
  for (NameTable::Place place : table.places_in_byte_order()) {
    NameId id = table.id_at(place);
    ASSERT_LT(id, names.size());
    EXPECT_EQ(table.text_at(place), names[id]);
  }
}

TEST(NameTable, ReservingMoreIdsThanThereAreFails) {
  NameTable table;
  EXPECT_THROW(table.reserve(std::size_t{NameTable::kNoName} + 1), std::bad_alloc);
  EXPECT_EQ(table.intern("after"), 0u);
}

}  // namespace
