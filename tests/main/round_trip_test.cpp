// Relations written by @save and @export and read back by @load and @import, on random
// relations: the same name, columns and rows come back.

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "main/commands.h"
#include "support/captured_diag.h"
#include "support/stored_relation.h"
#include "support/temp_dir.h"

namespace {

using test_support::stored_relation;

using test_support::captured_diag;
using test_support::temp_dir;

// What a random relation may hold: the file format has no NULL before a value, no row of
// NULLs only and no string with a single quote or a line break; CSV holds them all.
enum class format { input_file, csv };

struct random_relation {
  std::string name;
  std::vector<std::string> col_names;
  std::vector<std::string> col_types;
  std::vector<tuple> rows;
};

std::string random_name(std::mt19937& rng) {
  static constexpr std::string_view first = "abcxyzABCXYZ.";
  static constexpr std::string_view rest = "abcxyzABCXYZ.0189";
  std::string name(1, first[rng() % first.size()]);
  for (std::size_t n = rng() % 6; n > 0; --n) name += rest[rng() % rest.size()];
  return name;
}

std::string random_string(std::mt19937& rng, format f) {
  static constexpr std::string_view plain = "ab Z09,\"()=.;-";
  static constexpr std::string_view csv_only = "'\n\r";
  std::string s;
  for (std::size_t n = rng() % 8; n > 0; --n) {
    s += f == format::csv && rng() % 6 == 0 ? csv_only[rng() % csv_only.size()]
                                            : plain[rng() % plain.size()];
  }
  return s;  // empty one time in eight
}

random_relation make_relation(std::mt19937& rng, format f) {
  random_relation rel;
  rel.name = random_name(rng);
  const std::size_t cols = 1 + rng() % 4;
  for (std::size_t c = 0; c < cols; ++c) {
    rel.col_names.push_back(random_name(rng));
    rel.col_types.push_back(rng() % 2 == 0 ? "int" : "char(10)");
  }
  for (std::size_t r = rng() % 30; r > 0; --r) {
    tuple row;
    for (std::size_t c = 0; c < cols; ++c) {
      if (rng() % 5 == 0) {
        row.emplace_back();  // NULL
      } else if (rel.col_types[c] == "int") {
        const std::uint32_t pick = rng() % 3;
        row.emplace_back(static_cast<std::int32_t>(pick == 0   ? 0
                                                   : pick == 1 ? INT32_MAX
                                                               : rng() % 1000));
      } else {
        row.emplace_back(random_string(rng, f));
      }
    }
    if (f == format::input_file) {
      // NULLs only at the end, and at least one value.
      std::size_t values = 0;
      while (values < row.size() && !row[values].is_null()) ++values;
      for (std::size_t c = values; c < row.size(); ++c) row[c] = value();
      if (values == 0) row[0] = value(std::int32_t{1});
    }
    rel.rows.push_back(row);
  }
  return rel;
}

// Rows as text, each padded with NULLs to width: a row written without its trailing NULLs
// comes back shorter, which the language reads as the same values.
std::string row_text(const tuple& row, std::size_t width) {
  std::ostringstream out;
  for (std::size_t i = 0; i < std::max(width, row.size()); ++i) {
    if (i > 0) out << ',';
    if (i >= row.size() || row[i].is_null()) {
      out << "NULL";
    } else if (row[i].is_int()) {
      out << row[i].as_int();
    } else {
      out << '\'' << row[i].as_string() << '\'';
    }
  }
  return out.str();
}

std::string rows_text(const std::vector<tuple>& rows, std::size_t width) {
  std::string text;
  for (const tuple& row : rows) text += row_text(row, width) + "|";
  return text;
}

std::string rows_text(const alg::root& rel) {
  const std::unique_ptr<alg::root> copy = rel.clone();
  copy->rewind();
  std::vector<tuple> rows;
  tuple row;
  while (copy->next(row)) rows.push_back(row);
  return rows_text(rows, static_cast<std::size_t>(rel.col_count()));
}

std::vector<std::string> col_names(const alg::root& rel) {
  std::vector<std::string> names;
  for (int i = 0; i < rel.col_count(); ++i) names.push_back(rel.col_name(i));
  return names;
}

std::vector<std::string> col_types(const alg::root& rel) {
  std::vector<std::string> types;
  for (int i = 0; i < rel.col_count(); ++i) types.push_back(rel.col_type(i));
  return types;
}

constexpr int kRounds = 300;

// @save then @load gives the same name, columns, types and rows.
TEST(round_trip, save_then_load) {
  temp_dir dir;
  ASSERT_FALSE(dir.path().empty());
  std::mt19937 rng(20261216);
  for (int round = 0; round < kRounds; ++round) {
    const random_relation made = make_relation(rng, format::input_file);
    SCOPED_TRACE("round " + std::to_string(round) + ", relation " + made.name);
    const auto stored = stored_relation(made.name, made.col_names, made.col_types, made.rows);
    const alg_cnst& rel = *stored;
    const std::string path = (dir.path() / "saved.txt").string();
    captured_diag err;
    ASSERT_TRUE(save_relation(rel, path)) << err.text();
    catalog loaded;
    std::ostringstream echo;
    ASSERT_TRUE(load_file(path, loaded, echo)) << err.text();
    ASSERT_EQ(loaded.size(), 1u);
    const std::unique_ptr<alg_cnst> found = loaded.find(made.name);
    ASSERT_TRUE(found);
    const alg::root& back = *found;
    EXPECT_EQ(back.name(), made.name);
    EXPECT_EQ(col_names(back), made.col_names);
    EXPECT_EQ(col_types(back), made.col_types);
    EXPECT_EQ(rows_text(back), rows_text(made.rows, made.col_names.size()));
    EXPECT_EQ(err.text(), "");
  }
}

// @export then @import gives the same name, column names and rows, with NULLs anywhere, empty
// strings, and strings holding commas, quotes and line breaks. Types are not compared: a
// char(n) comes back as wide as its longest string, and a column of NULLs only as int.
TEST(round_trip, export_then_import) {
  temp_dir dir;
  ASSERT_FALSE(dir.path().empty());
  std::mt19937 rng(20261217);
  for (int round = 0; round < kRounds; ++round) {
    const random_relation made = make_relation(rng, format::csv);
    SCOPED_TRACE("round " + std::to_string(round) + ", relation " + made.name);
    const auto stored = stored_relation(made.name, made.col_names, made.col_types, made.rows);
    const alg_cnst& rel = *stored;
    const std::string path = (dir.path() / "exported.csv").string();
    captured_diag err;
    ASSERT_TRUE(export_relation(rel, path)) << err.text();
    catalog imported;
    std::ostringstream echo;
    ASSERT_TRUE(import_file(made.name, path, imported, echo)) << err.text();
    ASSERT_EQ(imported.size(), 1u);
    const std::unique_ptr<alg_cnst> found = imported.find(made.name);
    ASSERT_TRUE(found);
    const alg::root& back = *found;
    EXPECT_EQ(back.name(), made.name);
    EXPECT_EQ(col_names(back), made.col_names);
    EXPECT_EQ(rows_text(back), rows_text(made.rows, made.col_names.size()));
    EXPECT_EQ(err.text(), "");
  }
}

}  // namespace
