// Small stored relations, conditions and state-to-string helpers for the operator tests, and
// an independent model of the row order.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "alg/root.h"
#include "alg/unary.h"
#include "logexpr/logexpr.h"
#include "support/stored_relation.h"

namespace alg_test {

// One cell of a fixture row: an integer, a string or null. Implicit on purpose, so fixture rows
// read as {1, "x", null}.
struct cell {
  cell(int i) : v(i) {}
  cell(const char* s) : v(s) {}
  cell(const std::string& s) : v(s) {}
  cell(std::nullptr_t) {}
  value v;
};
inline constexpr std::nullptr_t null = nullptr;

// A stored relation: rel("r", {"A int", "B char(5)"}, {{1, "x"}, {2, null}}).
inline std::unique_ptr<alg::root> rel(std::string name, const std::vector<std::string>& columns,
                                      const std::vector<std::vector<cell>>& rows) {
  std::vector<std::string> names;
  std::vector<std::string> types;
  for (const std::string& column : columns) {
    const std::size_t blank = column.find(' ');
    names.push_back(column.substr(0, blank));
    types.push_back(column.substr(blank + 1));
  }
  std::vector<tuple> tuples;
  for (const auto& row : rows) {
    tuple& t = tuples.emplace_back();
    for (const cell& c : row) t.push_back(c.v);
  }
  return test_support::stored_relation(std::move(name), std::move(names), std::move(types), tuples);
}

// A projection by column names: each name shows the first input column of that name, and a name
// the input lacks shows column 0 (the parser refuses such names before building a projection).
inline std::unique_ptr<alg::root> project_by_names(std::unique_ptr<alg::root> input,
                                                   const std::vector<std::string>& names) {
  std::vector<int> indexes = first_positions(*input, names);
  std::replace(indexes.begin(), indexes.end(), -1, 0);
  return std::make_unique<alg_project>(std::move(input), std::move(indexes));
}

inline std::string row_text(const tuple& row) {
  if (row.empty()) return "()";
  std::ostringstream out;
  for (std::size_t i = 0; i < row.size(); ++i) out << (i > 0 ? "," : "") << row[i];
  return out.str();
}

// A row that next() must overwrite completely.
inline tuple stale_row() {
  return {value(99), value("stale"), value(std::string(40, 's')), value(), value(-1)};
}

// The rows from one rewind as "1,'x'|2,'y'" (an empty row as "()").
inline std::string one_pass(alg::root& r) {
  const bool may_have_rows = r.rewind();
  std::string text;
  tuple row = stale_row();
  bool any = false;
  for (; r.next(row); row = stale_row()) {
    text += (any ? "|" : "") + row_text(row);
    any = true;
  }
  if (r.next(row)) return "<a row after the end: " + row_text(row) + ">";
  if (any && !may_have_rows) return "<rows after rewind() returned false: " + text + ">";
  return text;
}

// rows(r): the rows as one_pass shows them; reads twice, since every rewind must restart the
// same sequence.
inline std::string rows(alg::root& r) {
  const std::string first = one_pass(r);
  const std::string second = one_pass(r);
  return first == second ? first : "<second pass differs: " + first + " then " + second + ">";
}

// "r(A int, B char(5))", written without the table printer.
inline std::string scheme(const alg::root& r) {
  std::string text = r.name() + "(";
  for (int i = 0; i < r.col_count(); ++i) {
    text += (i > 0 ? ", " : "") + r.col_name(i) + " " + r.col_type(i);
  }
  return text + ")";
}

// The table printer's exact text.
inline std::string table(const alg::root& r) {
  std::ostringstream out;
  out << r;
  return out.str();
}

inline std::unique_ptr<logexpr::root> col(const char* name) {
  return std::make_unique<logexpr::var>(name);
}
inline std::unique_ptr<logexpr::root> lit(int i) { return std::make_unique<logexpr::cnst>(i); }
inline std::unique_ptr<logexpr::root> lit(const char* s) {
  return std::make_unique<logexpr::cnst>(value(s));
}
template <class op>
std::unique_ptr<logexpr::root> cond(std::unique_ptr<logexpr::root> a,
                                    std::unique_ptr<logexpr::root> b) {
  return std::make_unique<op>(std::move(a), std::move(b));
}
inline std::unique_ptr<logexpr::root> eq(std::unique_ptr<logexpr::root> a,
                                         std::unique_ptr<logexpr::root> b) {
  return cond<logexpr::op_eq>(std::move(a), std::move(b));
}
inline std::unique_ptr<logexpr::root> not_(std::unique_ptr<logexpr::root> a) {
  return std::make_unique<logexpr::op_not>(std::move(a));
}

// The row order, modelled independently: each value as (kind rank, number, bytes), NULL before
// integers before strings; std::vector's lexicographic order then also puts a proper prefix
// first. Rows are equal when their models are and they hold no NULL.
using model_value = std::tuple<int, std::int64_t, std::string>;
using model_row = std::vector<model_value>;

inline model_value model_of(const value& v) {
  if (v.is_null()) return {0, 0, ""};
  if (v.is_int()) return {1, v.as_int(), ""};
  return {2, 0, std::string(v.as_string())};
}

inline model_row model_of(const tuple& row) {
  model_row m;
  m.reserve(row.size());
  for (const value& v : row) m.push_back(model_of(v));
  return m;
}

inline bool has_null(const model_row& row) {
  for (const model_value& v : row) {
    if (std::get<0>(v) == 0) return true;
  }
  return false;
}

inline std::string model_text(const model_row& row) {
  std::string text = "(";
  for (const auto& [rank, number, bytes] : row) {
    if (text.size() > 1) text += ",";
    text += rank == 0 ? "NULL" : rank == 1 ? std::to_string(number) : "'" + bytes + "'";
  }
  return text + ")";
}

// The row order and row equality at the level of tuples, value by value: models that the
// encoded rows' comparisons must agree with.
inline int compare_tuples(const tuple& a, const tuple& b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = compare_total(a[i], b[i]);
    if (c != 0) return c;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
inline bool tuple_precedes(const tuple& a, const tuple& b) noexcept {
  return compare_tuples(a, b) < 0;
}
inline bool tuple_equal(const tuple& a, const tuple& b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// All rows from one rewind, as models.
inline std::vector<model_row> collect(alg::root& r) {
  std::vector<model_row> out;
  tuple row;
  r.rewind();
  while (r.next(row)) out.push_back(model_of(row));
  return out;
}

// "" when the sequences match, else where they first differ.
inline std::string first_difference(const std::vector<model_row>& got,
                                    const std::vector<model_row>& want) {
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return "row " + std::to_string(i) + ": got " + model_text(got[i]) + ", want " +
             model_text(want[i]);
    }
  }
  if (got.size() != want.size()) {
    return "got " + std::to_string(got.size()) + " rows, want " + std::to_string(want.size());
  }
  return "";
}

}  // namespace alg_test
