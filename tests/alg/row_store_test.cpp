// Row storage: encoding and decoding give back every value, and the comparisons on encoded rows
// agree with the ones on tuples and with an independent model of the row order.
#include "alg/row_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "alg/distinct.h"
#include "test_relations.h"

namespace {

using namespace alg_test;

// Reduces any comparison result to -1, 0 or 1, so it can be checked against the model order.
int sign(int c) { return (c > 0) - (c < 0); }

// Strings at the lengths where the encodings change (inline up to 14 bytes, a one-byte length
// below 256), with bytes of every kind: NUL, high bytes, and pairs differing in the last byte.
std::vector<value> value_pool() {
  // The fixed seed keeps the pool the same on every run.
  std::mt19937 gen(7);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<value> pool = {value(),   value(0),       value(1),       value(-1),
                             value(-7), value(INT_MIN), value(INT_MAX), value(42)};
  for (const std::size_t length : {0, 1, 7, 8, 14, 15, 255, 256, 1000}) {
    std::string s(length, '\0');
    for (char& c : s) c = static_cast<char>(byte(gen));
    pool.emplace_back(s);
    if (length > 0) {
      // Flipping the top bit of the last byte gives a pair that differs only there, one side with
      // a byte above 127; the substring adds the prefix one byte shorter.
      s.back() = static_cast<char>(static_cast<unsigned char>(s.back()) ^ 0x80);
      pool.emplace_back(s);
      pool.emplace_back(s.substr(0, length - 1));
    }
  }
  // Strings with trailing NULs against their shorter prefix, so only the stored length can tell
  // them apart.
  pool.emplace_back(std::string("a\0\0", 3));
  pool.emplace_back(std::string("a\0", 2));
  return pool;
}

std::vector<tuple> random_rows(std::size_t count) {
  const std::vector<value> pool = value_pool();
  std::mt19937 gen(11);
  std::uniform_int_distribution<std::size_t> pick(0, pool.size() - 1);
  // The weights 2, 6, 6 and 3 pick rows of 0 to 3 values; one value, for example, has probability
  // 6/17.
  std::discrete_distribution<std::size_t> length({2, 6, 6, 3});
  std::vector<tuple> rows(count);
  for (tuple& row : rows) {
    const std::size_t n = length(gen);
    for (std::size_t i = 0; i < n; ++i) row.push_back(pool[pick(gen)]);
  }
  // Rows wide enough for the long form of the value count.
  for (const std::size_t n : {254, 255, 256, 300}) {
    tuple wide(n, value(3));
    rows.push_back(wide);
    wide.back() = value("x");
    rows.push_back(wide);
  }
  return rows;
}

TEST(row_store, decode_gives_back_every_value) {
  const std::vector<tuple> rows = random_rows(2000);
  row_store store;
  for (const tuple& row : rows) store.append(row);
  ASSERT_EQ(store.size(), rows.size());
  // Starting with stale values checks that decode replaces the tuple's contents instead of
  // appending to them.
  tuple decoded = {value("stale"), value(), value(5)};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    store.decode(i, decoded);
    ASSERT_EQ(model_text(model_of(decoded)), model_text(model_of(rows[i]))) << "row " << i;
  }
}

TEST(row_store, comparisons_agree_with_tuples_and_the_model) {
  const std::vector<tuple> rows = random_rows(400);
  row_store store;
  for (const tuple& row : rows) store.append(row);
  std::vector<model_row> models;
  for (const tuple& row : rows) models.push_back(model_of(row));

  int equal_pairs = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (std::size_t j = 0; j < rows.size(); ++j) {
      const char* a = store.row_data(i);
      const char* b = store.row_data(j);
      const int model_order = models[i] < models[j] ? -1 : models[j] < models[i] ? 1 : 0;
      // A row holding a NULL is never equal to any row, not even itself, although compare still
      // gives it a place in the order.
      const bool model_equal = models[i] == models[j] && !has_null(models[i]);
      // Only pairs of different indices count, so a row is never counted as equal to itself.
      equal_pairs += model_equal && i != j ? 1 : 0;
      ASSERT_EQ(sign(compare_tuples(rows[i], rows[j])), model_order)
          << model_text(models[i]) << " vs " << model_text(models[j]);
      ASSERT_EQ(sign(row_store::compare(a, b)), model_order)
          << model_text(models[i]) << " vs " << model_text(models[j]);
      ASSERT_EQ(tuple_equal(rows[i], rows[j]), model_equal)
          << model_text(models[i]) << " vs " << model_text(models[j]);
      ASSERT_EQ(row_store::equal(a, b), model_equal)
          << model_text(models[i]) << " vs " << model_text(models[j]);
      // tuple_precedes must agree with a strict less-than in the model.
      ASSERT_EQ(tuple_precedes(rows[i], rows[j]), model_order < 0);
    }
  }
  // The pool is small enough that distinct rows are often equal.
  EXPECT_GT(equal_pairs, 100);
}

TEST(row_store, projection_copies_the_chosen_values) {
  const std::vector<tuple> rows = random_rows(1000);
  // Positions past a row's end, such as 5 or 299, must give NULL; 299 reaches the last value of
  // the rows that are at least 300 wide.
  const std::vector<std::vector<int>> position_lists = {{0},       {2},      {1, 0}, {2, 2},
                                                        {0, 3, 1}, {299, 0}, {5}};
  row_store store;
  for (const tuple& row : rows) store.append(row);
  // starts and encoder are scratch space reused across every project call.
  std::vector<const char*> starts;
  row_encoder encoder;
  tuple projected;
  for (const std::vector<int>& positions : position_lists) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      tuple expected;
      for (const int position : positions) {
        const auto at = static_cast<std::size_t>(position);
        expected.push_back(at < rows[i].size() ? rows[i][at] : value());
      }
      const char* out = nullptr;
      // project points out at the encoded projected row and returns true only when none of the
      // chosen values is NULL.
      const bool complete = row_store::project(store.row_data(i), positions, starts, encoder, out);
      row_store::decode_row(out, projected);
      ASSERT_EQ(model_text(model_of(projected)), model_text(model_of(expected))) << "row " << i;
      ASSERT_EQ(complete, !has_null(model_of(expected))) << "row " << i;
    }
  }
}

TEST(row_store, built_value_by_value) {
  row_store store;
  // Values added between begin_row and end_row make up one row; an empty pair makes an empty row.
  store.begin_row();
  store.add_int(-5);
  store.add_null();
  store.add_string(std::string(300, 'q'));
  store.add(value("v"));
  store.end_row();
  store.begin_row();
  store.end_row();
  tuple out;
  store.decode(0, out);
  EXPECT_EQ(row_text(out), "-5,NULL,'" + std::string(300, 'q') + "','v'");
  store.decode(1, out);
  EXPECT_EQ(row_text(out), "()");
}

TEST(row_store, rows_larger_than_a_chunk_and_many_chunks) {
  row_store store;
  // 3 << 20 is 3,145,728 bytes, inserted as a single row after row 7000.
  const std::string huge(3 << 20, 'h');
  std::vector<tuple> rows;
  for (int i = 0; i < 20000; ++i) {
    // String lengths cycle from 0 to 399 bytes, crossing both the 14-byte and the 256-byte
    // boundaries many times.
    rows.push_back({value(i), value(std::string(static_cast<std::size_t>(i % 400), 'c'))});
    if (i == 7000) rows.push_back({value(huge)});
  }
  for (const tuple& row : rows) store.append(row);
  tuple out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    store.decode(i, out);
    ASSERT_EQ(model_of(out), model_of(rows[i])) << "row " << i;
  }
}

TEST(row_store, moved_store_keeps_its_rows) {
  row_store store;
  store.append({value(1), value("a string longer than fourteen")});
  // The 29-byte string is too long to be inline, so its bytes must go with the moved store.
  row_store moved = std::move(store);
  tuple out;
  moved.decode(0, out);
  EXPECT_EQ(row_text(out), "1,'a string longer than fourteen'");
}

}  // namespace
