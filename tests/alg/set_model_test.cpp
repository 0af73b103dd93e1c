// Distinct, union and difference against a model built on std::set, over random relations that
// mix NULLs, integers and strings in one column and rows of different lengths; and once at
// scale, over 200,000 rows with many duplicates.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/distinct.h"
#include "alg/root.h"
#include "alg/unary.h"
#include "test_relations.h"

namespace {

using namespace alg_test;
using plan = std::unique_ptr<alg::root>;

// Rows holding a NULL are never equal to any row, so set semantics apply to the other rows
// only: a distinct relation keeps every row with a NULL.
struct model_relation {
  std::set<model_row> plain;
  std::vector<model_row> with_null;
};

model_relation model_relation_of(const std::vector<tuple>& rows) {
  model_relation m;
  for (const tuple& row : rows) {
    model_row mr = model_of(row);
    if (has_null(mr)) {
      m.with_null.push_back(std::move(mr));
    } else {
      m.plain.insert(std::move(mr));
    }
  }
  return m;
}

// The plain rows and the rows with NULL, in ascending order.
std::vector<model_row> sorted(const std::set<model_row>& plain, std::vector<model_row> with_null) {
  std::vector<model_row> out(plain.begin(), plain.end());
  out.insert(out.end(), with_null.begin(), with_null.end());
  std::stable_sort(out.begin(), out.end());
  return out;
}

std::vector<model_row> expected_distinct(const model_relation& a) {
  return sorted(a.plain, a.with_null);
}

std::vector<model_row> expected_union(const model_relation& a, const model_relation& b) {
  std::set<model_row> plain = a.plain;
  plain.insert(b.plain.begin(), b.plain.end());
  std::vector<model_row> with_null = a.with_null;
  with_null.insert(with_null.end(), b.with_null.begin(), b.with_null.end());
  return sorted(plain, with_null);
}

std::vector<model_row> expected_minus(const model_relation& a, const model_relation& b) {
  std::set<model_row> plain;
  std::set_difference(a.plain.begin(), a.plain.end(), b.plain.begin(), b.plain.end(),
                      std::inserter(plain, plain.end()));
  return sorted(plain, a.with_null);
}

plan stored(const char* name, const std::vector<tuple>& rows) {
  return test_support::stored_relation(name, std::vector<std::string>{"A", "B"},
                                       std::vector<std::string>{"int", "char(20)"}, rows);
}

struct checked_results {
  std::string distinct;
  std::string union_;
  std::string minus;
};

checked_results check(const std::vector<tuple>& left, const std::vector<tuple>& right) {
  const model_relation ml = model_relation_of(left);
  const model_relation mr = model_relation_of(right);
  alg_distinct distinct(stored("l", left));
  alg_union union_(stored("l", left), stored("r", right));
  alg_minus minus(stored("l", left), stored("r", right));
  return {first_difference(collect(distinct), expected_distinct(ml)),
          first_difference(collect(union_), expected_union(ml, mr)),
          first_difference(collect(minus), expected_minus(ml, mr))};
}

TEST(set_model, random_small_relations_with_mixed_kinds) {
  std::mt19937 gen(20240601);
  const std::vector<value> pool = {
      value(),      value(-3),  value(0),   value(2),          value(10),
      value(""),    value("2"), value("a"), value("abcdefgh"), value("abcdefgh and more"),
      value("\x80")};
  auto random_rows = [&](std::size_t max_rows) {
    std::vector<tuple> rows(std::uniform_int_distribution<std::size_t>(0, max_rows)(gen));
    for (tuple& row : rows) {
      // Mostly two values, sometimes fewer or more than the two columns.
      const std::size_t length = std::discrete_distribution<std::size_t>({1, 2, 12, 1})(gen);
      for (std::size_t i = 0; i < length; ++i) {
        row.push_back(pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(gen)]);
      }
    }
    return rows;
  };
  for (int round = 0; round < 300; ++round) {
    // Every third round is large enough for the sort to order by key bytes before comparing.
    const std::size_t max_rows = round % 3 == 0 ? 400 : 40;
    const std::vector<tuple> left = random_rows(max_rows);
    const std::vector<tuple> right = random_rows(max_rows);
    const checked_results got = check(left, right);
    ASSERT_EQ(got.distinct, "") << "round " << round;
    ASSERT_EQ(got.union_, "") << "round " << round;
    ASSERT_EQ(got.minus, "") << "round " << round;
  }
}

// Rows over a small domain, so most of them repeat: mostly integers in column A (sometimes a
// string, sometimes NULL), strings of 1 to 40 bytes in column B, many sharing their first
// bytes.
std::vector<tuple> generated(std::size_t count, int lowest, std::uint32_t seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> a_dist(lowest, lowest + 999);
  std::uniform_int_distribution<int> b_dist(0, 39);
  std::uniform_int_distribution<int> kind(0, 99);
  std::vector<tuple> rows(count);
  for (tuple& row : rows) {
    const int a = a_dist(gen);
    const int k = kind(gen);
    row.push_back(k == 0 ? value() : k < 5 ? value("s" + std::to_string(a % 50)) : value(a));
    const int b = b_dist(gen);
    row.emplace_back(b % 4 == 0 ? std::string(1, static_cast<char>('a' + b))
                                : "common prefix " + std::string(static_cast<std::size_t>(b), 'z'));
  }
  return rows;
}

TEST(set_model, distinct_union_and_minus_at_scale) {
  const std::vector<tuple> left = generated(200000, 0, 1);
  const std::vector<tuple> right = generated(150000, 500, 2);
  const checked_results got = check(left, right);
  EXPECT_EQ(got.distinct, "");
  EXPECT_EQ(got.union_, "");
  EXPECT_EQ(got.minus, "");
}

// Rows that are not stored are collected by the sort, which drops most repeats while reading
// them through a set of rows; tens of thousands of distinct rows make that set grow many times.
TEST(set_model, collected_rows_with_many_repeats) {
  const std::vector<tuple> left = generated(100000, 0, 5);
  const std::vector<tuple> right = generated(100000, 500, 6);
  auto every_row = [](plan input) {
    // An unknown column is NULL, and NOT(NULL) holds.
    return std::make_unique<alg_select>(std::move(input), not_(col("Z")));
  };
  const model_relation ml = model_relation_of(left);
  const model_relation mr = model_relation_of(right);
  ASSERT_GT(ml.plain.size(), 10000u);
  alg_distinct distinct(every_row(stored("l", left)));
  alg_union union_(every_row(stored("l", left)), every_row(stored("r", right)));
  alg_minus minus(every_row(stored("l", left)), every_row(stored("r", right)));
  EXPECT_EQ(first_difference(collect(distinct), expected_distinct(ml)), "");
  EXPECT_EQ(first_difference(collect(union_), expected_union(ml, mr)), "");
  EXPECT_EQ(first_difference(collect(minus), expected_minus(ml, mr)), "");
}

}  // namespace
