// Random queries over random databases, evaluated by alg and by SQLite: the duplicate-free
// results must hold the same rows in the same order, and the plans' own rows (before duplicate
// removal) the same bag of rows. Two SQL texts are checked: one the test writes beside each
// query, and alg's own translation (sql::statement), run on tables under the relations' own
// names and column names, which must give alg's rows exactly, duplicates of rows holding NULL
// included. Stored rows may be shorter than their scheme; SQLite holds
// NULL for each missing value, and alg's rows are compared padded with NULL to their scheme's
// width. ALG_DIFF_CASES raises the number of queries, ALG_DIFF_SEED picks another seed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "alg/distinct.h"
#include "alg/root.h"
#include "explain/explain.h"
#include "input/diag.h"
#include "parser/parse_algexpr.h"
#include "sql/sql.h"
#include "support/stored_relation.h"
#include "value/value.h"

namespace {

constexpr std::uint32_t default_seed = 20240611;
constexpr long default_cases = 3000;
constexpr int queries_per_database = 25;
// Keeps products small: no plan may yield more rows than this (before selections).
constexpr long max_rows = 600;

class random_source {
 public:
  explicit random_source(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}

  // Uniform enough in [0, n); the same sequence on every platform, unlike std::
  // distributions.
  int below(int n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<int>(state_ % static_cast<std::uint64_t>(n));
  }
  bool chance(int percent) { return below(100) < percent; }
  template <typename T>
  const T& pick(const std::vector<T>& items) {
    return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))];
  }

 private:
  std::uint64_t state_;
};

// What a column or an expression holds. A union of an integer column with a string column
// gives a column of mixed kinds; a column name that is not bound reads as NULL.
enum class kind { integer, string, mixed, null };

kind merge(kind a, kind b) { return a == b ? a : kind::mixed; }

struct column {
  std::string name;
  std::string type;  // the type text
  kind k;            // of the values a full row holds
  // Some row may miss the value (a stored row shorter than its scheme) or hold NULL.
  bool nullable = false;
};

struct relation {
  std::string name;
  std::vector<column> cols;
  std::vector<tuple> rows;
};

// One generated query: its text for alg, an SQL query with the same rows under the column
// names c0, c1, ..., and the scheme alg must report.
struct query {
  std::string alg;
  std::string sql;
  std::string name;
  std::vector<column> cols;
  long max_rows;
};

// A condition: its alg text and an SQL expression with the same value.
struct condition {
  std::string alg;
  std::string sql;
  kind k;
};

// Names that collide with each other, with relation names and with condition keywords.
const std::vector<std::string> column_names = {"a", "b", "c", "B", "x.1", ".y", "EQ", "NOT"};
const std::vector<std::string> relation_names = {"r", "s", "t"};
const std::vector<std::string> rename_names = {"t", "u", "r", "p.2"};
// Besides small values: integers around byte and word boundaries, and strings around the
// length where a value stops holding its text inline, sharing long prefixes.
const std::vector<int> ints = {10,       127,        128,        255,       256,
                               32767,    32768,      65535,      65536,     16777215,
                               16777216, 1000000000, 2147483646, 2147483647};
// Stored strings may hold anything but a quote; strings in conditions neither commas nor
// parentheses, which would split or nest their list.
const std::vector<std::string> cell_strings = {"",
                                               "a",
                                               "b",
                                               "ab",
                                               "B",
                                               "0",
                                               "1",
                                               "a b",
                                               "Ab",
                                               "\x01",
                                               "\xc3\xa9",
                                               "\x7f~",
                                               "\xff",
                                               "aaaaaaaaaaaaa",
                                               "aaaaaaaaaaaaaa",
                                               "aaaaaaaaaaaaaaa",
                                               "aaaaaaaaaaaaaab",
                                               "a,b",
                                               "(x"};
const std::vector<std::string> literal_strings = {"",
                                                  "a",
                                                  "b",
                                                  "ab",
                                                  "B",
                                                  "0",
                                                  "1",
                                                  "a b",
                                                  "\xc3\xa9",
                                                  "Ab",
                                                  "z",
                                                  "aaaaaaaaaaaaaa",
                                                  "aaaaaaaaaaaaaaa"};

std::string col_ref(std::size_t i) { return "c" + std::to_string(i); }

std::string select_list(std::size_t n, const std::string& prefix) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += (i ? ", " : "") + prefix + col_ref(i);
  return s;
}

std::string quote(std::string_view text) {
  std::string s = "'";
  s.append(text);
  s += '\'';
  return s;
}

std::string format_value(const value& v) {
  if (v.is_int()) return std::to_string(v.as_int());
  if (v.is_string()) return quote(v.as_string());
  return "NULL";
}

std::string format_row(const tuple& row) {
  std::string s;
  for (std::size_t i = 0; i < row.size(); ++i) s += (i ? "," : "") + format_value(row[i]);
  return s;
}

// The row padded with NULL to width values, as SQLite holds it.
std::string format_padded(tuple row, std::size_t width) {
  if (row.size() < width) row.resize(width);
  return format_row(row);
}

// Builds random databases and queries over them, the alg text and the SQL side by side.
class generator {
 public:
  explicit generator(std::uint32_t seed) : rnd_(seed) {}

  std::vector<relation> database() {
    std::vector<relation> db;
    for (const std::string& name : relation_names) {
      relation rel{name, {}, {}};
      const int ncols = 1 + rnd_.below(3);
      for (int i = 0; i < ncols; ++i) {
        const bool is_int = rnd_.chance(50);
        rel.cols.push_back({rnd_.pick(column_names), is_int ? "int" : "char(4)",
                            is_int ? kind::integer : kind::string});
      }
      // Now and then a larger relation, for sorts and merges of more than a handful of rows.
      // Some relations hold rows shorter than their scheme.
      const int short_percent = rnd_.chance(30) ? 20 : 0;
      // Some relations hold values of the other kind than their column's type says.
      const int other_kind_percent = rnd_.chance(25) ? 15 : 0;
      const int nrows = rnd_.chance(10)   ? 0
                        : rnd_.chance(10) ? 20 + rnd_.below(40)
                                          : 1 + rnd_.below(6);
      for (int i = 0; i < nrows; ++i) {
        if (i > 0 && rnd_.chance(20)) {
          rel.rows.push_back(rel.rows[static_cast<std::size_t>(rnd_.below(i))]);
          continue;
        }
        tuple row;
        for (column& c : rel.cols) {
          const bool declared_int = c.type == "int";
          if (rnd_.chance(other_kind_percent)) {
            row.push_back(random_cell(declared_int ? kind::string : kind::integer));
            c.k = kind::mixed;
          } else {
            row.push_back(random_cell(declared_int ? kind::integer : kind::string));
          }
        }
        if (rnd_.chance(short_percent)) {
          row.resize(static_cast<std::size_t>(rnd_.below(ncols)));
          for (std::size_t c = row.size(); c < rel.cols.size(); ++c) rel.cols[c].nullable = true;
        }
        rel.rows.push_back(row);
      }
      db.push_back(rel);
    }
    db_ = db;
    return db;
  }

  query make_query() { return expr(1 + rnd_.below(4)); }

 private:
  value random_cell(kind k) {
    // Mostly small integers and short strings, so that rows repeat and conditions match.
    if (k == kind::integer) return value(rnd_.chance(75) ? rnd_.below(4) : rnd_.pick(ints));
    return value(rnd_.pick(cell_strings));
  }

  // A blank where the parsers ignore it: after the last comma of a list (trimmed), or after
  // a name, number or string item (the text after the token is not examined).
  std::string last_comma() { return rnd_.chance(10) ? ", " : ","; }
  std::string after_leaf() { return rnd_.chance(5) ? " " : ""; }

  query base() {
    const relation& rel = rnd_.pick(db_);
    return {rel.name, "SELECT " + select_list(rel.cols.size(), "") + " FROM " + rel.name, rel.name,
            rel.cols, static_cast<long>(rel.rows.size())};
  }

  query expr(int depth) {
    if (depth <= 0 || rnd_.chance(15)) return base();
    switch (rnd_.below(11)) {
      case 6:
      case 7: {
        query left = expr(depth - 1);
        query right = expr(depth - 1);
        if (left.max_rows * right.max_rows > max_rows) return select(left);
        static const std::vector<std::string> kinds = {"join",     "leftjoin", "rightjoin",
                                                       "fulljoin", "semijoin", "antijoin"};
        return natural_join(rnd_.pick(kinds), left, right);
      }
      case 8: {
        query left = expr(depth - 1);
        query right = expr(depth - 1);
        if (left.max_rows * right.max_rows > max_rows) return select(left);
        return theta_join(left, right);
      }
      case 9: {
        query left = expr(depth - 1);
        query right = rnd_.chance(30) ? select(left) : expr(depth - 1);
        if (right.cols.size() != left.cols.size())
          right = project(right, static_cast<int>(left.cols.size()));
        if (nullable(left) || nullable(right)) return select(left);
        return intersect(left, right);
      }
      case 10:
        return divide(expr(depth - 1), depth - 1);
      case 0:
        return select(expr(depth - 1));
      case 1:
        return project(expr(depth - 1), 1 + rnd_.below(3));
      case 2:
        return rename(expr(depth - 1));
      case 3: {
        query left = expr(depth - 1);
        query right = expr(depth - 1);
        if (left.max_rows * right.max_rows > max_rows) return select(left);
        return product(left, right);
      }
      default: {
        query left = expr(depth - 1);
        // A right side derived from the left one overlaps it more often.
        query right = rnd_.chance(30) ? select(left) : expr(depth - 1);
        if (right.cols.size() != left.cols.size())
          right = project(right, static_cast<int>(left.cols.size()));
        // A row holding NULL equals no row in alg, while SQL's set operations find NULLs
        // equal; and a short row equals a short row. Only rows without NULL are comparable.
        if (nullable(left) || nullable(right)) return select(left);
        return elemop(rnd_.chance(50) ? "union" : "minus", left, right);
      }
    }
  }

  static bool nullable(const query& q) {
    return std::any_of(q.cols.begin(), q.cols.end(), [](const column& c) { return c.nullable; });
  }

  query select(const query& in) {
    condition f = cond(in.cols, 1 + rnd_.below(3));
    query q = in;
    q.alg = "select(" + in.alg + last_comma() + f.alg + ")";
    q.sql = "SELECT * FROM (" + in.sql + ") WHERE " + truth(f);
    return q;
  }

  query project(const query& in, int n) {
    query q = in;
    q.cols.clear();
    std::string items;
    std::string sql;
    for (int i = 0; i < n; ++i) {
      // A projection takes the first column of the name.
      const std::string& name = rnd_.pick(in.cols).name;
      std::size_t pos = 0;
      while (in.cols[pos].name != name) ++pos;
      q.cols.push_back(in.cols[pos]);
      items += (i + 1 == n ? last_comma() : ",") + name + (i + 1 == n ? "" : after_leaf());
      sql +=
          std::string(i ? ", " : "") + col_ref(pos) + " AS " + col_ref(static_cast<std::size_t>(i));
    }
    q.alg = "project(" + in.alg + (in.alg == in.name ? after_leaf() : "") + items + ")";
    q.sql = "SELECT " + sql + " FROM (" + in.sql + ")";
    return q;
  }

  query rename(const query& in) {
    query q = in;
    q.name = rnd_.pick(rename_names);
    std::string names;
    for (std::size_t i = 0; i < q.cols.size(); ++i) {
      q.cols[i].name = rnd_.pick(column_names);
      names += (i == 0 ? "" : i + 1 == q.cols.size() ? last_comma() : ",") + q.cols[i].name;
    }
    q.alg = "rename(" + in.alg + last_comma() + q.name + "(" + names + "))";
    return q;
  }

  query product(const query& left, const query& right) {
    query q = left;
    q.name = "?";
    q.cols.insert(q.cols.end(), right.cols.begin(), right.cols.end());
    q.max_rows = left.max_rows * right.max_rows;
    std::string list;
    for (std::size_t i = 0; i < q.cols.size(); ++i) {
      const bool from_left = i < left.cols.size();
      list += std::string(i ? ", " : "") + (from_left ? "lhs." : "rhs.") +
              col_ref(from_left ? i : i - left.cols.size()) + " AS " + col_ref(i);
    }
    q.alg = "product(" + left.alg + last_comma() + right.alg + ")";
    q.sql = "SELECT " + list + " FROM (" + left.sql + ") AS lhs, (" + right.sql + ") AS rhs";
    return q;
  }

  query elemop(const std::string& op, const query& left, const query& right) {
    query q = left;  // the left scheme wins
    q.name = "?";
    for (std::size_t i = 0; i < q.cols.size(); ++i)
      q.cols[i].k = merge(q.cols[i].k, right.cols[i].k);
    if (op == "union") q.max_rows = left.max_rows + right.max_rows;
    q.alg = op + "(" + left.alg + last_comma() + right.alg + ")";
    // Every generated SQL text is a simple SELECT, so it can stand in a compound directly.
    q.sql =
        "SELECT * FROM (" + left.sql + (op == "union" ? " UNION " : " EXCEPT ") + right.sql + ")";
    return q;
  }

  // The first position of each name in cols.
  static std::size_t first_of(const std::vector<column>& cols, const std::string& name) {
    std::size_t pos = 0;
    while (cols[pos].name != name) ++pos;
    return pos;
  }
  static bool has_name(const std::vector<column>& cols, const std::string& name) {
    return std::any_of(cols.begin(), cols.end(), [&](const column& c) { return c.name == name; });
  }

  // The natural joins match the first column of each name both schemes hold, by SQL's "=",
  // which like alg's equality never holds across kinds or for NULL (the tables declare no
  // types, so SQLite converts nothing).
  query natural_join(const std::string& op, const query& left, const query& right) {
    std::string on;
    std::vector<std::pair<std::size_t, std::size_t>> keys;
    std::vector<std::size_t> extras;
    for (std::size_t j = 0; j < right.cols.size(); ++j) {
      const std::string& name = right.cols[j].name;
      if (!has_name(left.cols, name)) {
        extras.push_back(j);
      } else if (first_of(right.cols, name) == j) {
        keys.emplace_back(first_of(left.cols, name), j);
        on += std::string(on.empty() ? "" : " AND ") + "lhs." + col_ref(keys.back().first) +
              " = rhs." + col_ref(j);
      }
    }
    if (on.empty()) on = "1";
    query q = left;
    q.name = "?";
    q.alg = op + "(" + left.alg + last_comma() + right.alg + ")";
    q.max_rows = left.max_rows * right.max_rows + left.max_rows + right.max_rows;
    if (op == "semijoin" || op == "antijoin") {
      q.sql = "SELECT * FROM (" + left.sql + ") AS lhs WHERE " + (op == "antijoin" ? "NOT " : "") +
              "EXISTS (SELECT 1 FROM (" + right.sql + ") AS rhs WHERE " + on + ")";
      return q;
    }
    const bool fills_left = op == "leftjoin" || op == "fulljoin";
    const bool fills_right = op == "rightjoin" || op == "fulljoin";
    std::string list;
    for (std::size_t i = 0; i < left.cols.size(); ++i) {
      std::string item = "lhs." + col_ref(i);
      for (const auto& [l, r] : keys) {
        // A row of the right side alone keeps its own values in the shared columns.
        if (l == i && fills_right) {
          item = "COALESCE(lhs." + col_ref(i) + ", rhs." + col_ref(r) + ")";
          q.cols[i].k = merge(q.cols[i].k, right.cols[r].k);
        }
      }
      list += (i ? ", " : "") + item + " AS " + col_ref(i);
      if (fills_right) q.cols[i].nullable = true;
    }
    for (const std::size_t j : extras) {
      q.cols.push_back(right.cols[j]);
      if (fills_left) q.cols.back().nullable = true;
      list += ", rhs." + col_ref(j) + " AS " + col_ref(q.cols.size() - 1);
    }
    const std::string join = op == "join"        ? "JOIN"
                             : op == "leftjoin"  ? "LEFT JOIN"
                             : op == "rightjoin" ? "RIGHT JOIN"
                                                 : "FULL JOIN";
    q.sql = "SELECT " + list + " FROM (" + left.sql + ") AS lhs " + join + " (" + right.sql +
            ") AS rhs ON " + on;
    return q;
  }

  // The rows of select(product(left,right),F); F often holds an equality between a left and
  // a right column, which the join uses as its key.
  query theta_join(const query& left, const query& right) {
    const query p = product(left, right);
    condition f = cond(p.cols, 1 + rnd_.below(2));
    if (rnd_.chance(70)) {
      const condition a = column_leaf(p.cols, rnd_.below(static_cast<int>(left.cols.size())));
      const condition b = column_leaf(p.cols, static_cast<int>(left.cols.size()) +
                                                  rnd_.below(static_cast<int>(right.cols.size())));
      const condition eq = {"EQ(" + a.alg + "," + b.alg + ")", compare("EQ", a, b), kind::integer};
      f = rnd_.chance(30) ? eq
                          : condition{"AND(" + eq.alg + "," + f.alg + ")",
                                      "(" + truth(eq) + " AND " + truth(f) + ")", kind::integer};
    }
    query q = p;
    q.alg = "join(" + left.alg + "," + right.alg + last_comma() + f.alg + ")";
    q.sql = "SELECT * FROM (" + p.sql + ") WHERE " + truth(f);
    return q;
  }

  // The column at pos by its name, which a condition reads from the last column of the name.
  condition column_leaf(const std::vector<column>& cols, int pos) {
    const std::string& name = cols[static_cast<std::size_t>(pos)].name;
    std::size_t last = cols.size() - 1;
    while (cols[last].name != name) --last;
    return {name + after_leaf(), col_ref(last), cols[last].nullable ? kind::mixed : cols[last].k};
  }

  query intersect(const query& left, const query& right) {
    query q = left;
    q.name = "?";
    for (std::size_t i = 0; i < q.cols.size(); ++i)
      q.cols[i].k = merge(q.cols[i].k, right.cols[i].k);
    q.max_rows = std::min(left.max_rows, right.max_rows);
    q.alg = "intersect(" + left.alg + last_comma() + right.alg + ")";
    q.sql = "SELECT * FROM (" + left.sql + " INTERSECT " + right.sql + ")";
    return q;
  }

  // left ÷ s, where s is a query renamed to some of left's column names: the X-parts x of left
  // with a row of left for x and each row of s, as a double NOT EXISTS. A NULL in an X-part
  // makes alg keep each such row (NULL equals nothing) where SQL's DISTINCT keeps one, so
  // such dividends are not generated.
  query divide(const query& left, int depth) {
    std::vector<std::string> names;
    for (const column& c : left.cols) {
      if (std::find(names.begin(), names.end(), c.name) == names.end()) names.push_back(c.name);
    }
    if (names.size() < 2) return select(left);
    // Y: a random proper, non-empty part of the names.
    const auto y_count =
        static_cast<std::size_t>(1 + rnd_.below(static_cast<int>(names.size()) - 1));
    for (std::size_t i = names.size() - 1; i > 0; --i)
      std::swap(names[i], names[static_cast<std::size_t>(rnd_.below(static_cast<int>(i) + 1))]);
    names.resize(y_count);
    std::vector<std::size_t> x_cols;
    for (std::size_t i = 0; i < left.cols.size(); ++i) {
      if (std::find(names.begin(), names.end(), left.cols[i].name) == names.end()) {
        x_cols.push_back(i);
        if (left.cols[i].nullable) return select(left);
      }
    }
    query source = rnd_.chance(50) ? select(left) : expr(depth);
    if (left.max_rows * source.max_rows > max_rows) return select(left);
    source = project(source, static_cast<int>(y_count));
    query right = source;
    std::string scheme;
    for (std::size_t j = 0; j < y_count; ++j) {
      right.cols[j].name = names[j];
      scheme += (j ? "," : "") + names[j];
    }
    right.alg = "rename(" + source.alg + ",d(" + scheme + "))";

    query q = left;
    q.name = "?";
    q.cols.clear();
    std::string list;
    std::string same_x;
    for (std::size_t k = 0; k < x_cols.size(); ++k) {
      q.cols.push_back(left.cols[x_cols[k]]);
      list += (k ? ", " : "") + std::string("lx.") + col_ref(x_cols[k]) + " AS " + col_ref(k);
      same_x += " AND lz." + col_ref(x_cols[k]) + " = lx." + col_ref(x_cols[k]);
    }
    std::string same_y;
    for (std::size_t j = 0; j < y_count; ++j)
      same_y += " AND lz." + col_ref(first_of(left.cols, names[j])) + " = ry." + col_ref(j);
    q.alg = "divide(" + left.alg + last_comma() + right.alg + ")";
    q.sql = "SELECT DISTINCT " + list + " FROM (" + left.sql +
            ") AS lx WHERE NOT EXISTS (SELECT 1 FROM (" + right.sql +
            ") AS ry WHERE NOT EXISTS (SELECT 1 FROM (" + left.sql + ") AS lz WHERE 1" + same_x +
            same_y + "))";
    return q;
  }

  // Conditions. SQL stores no types here (the tables declare none), so SQLite converts no
  // value before comparing, orders integers before strings and compares strings bytewise;
  // where alg's rules differ from SQL's, the translation spells alg's rule out.

  condition leaf(const std::vector<column>& cols, kind hint) {
    const int roll = rnd_.below(100);
    if (roll < 5) return {"zz" + after_leaf(), "NULL", kind::null};  // bound to no column
    if (roll < 55) {
      // A selection sees the last column of the name.
      const std::string& name = rnd_.pick(cols).name;
      std::size_t pos = cols.size() - 1;
      while (cols[pos].name != name) --pos;
      // A value that may be NULL is checked for its kind when the condition runs.
      return {name + after_leaf(), col_ref(pos), cols[pos].nullable ? kind::mixed : cols[pos].k};
    }
    const bool want_int = hint == kind::integer || (hint != kind::string && rnd_.chance(50));
    if (want_int) {
      const int n = rnd_.chance(85) ? rnd_.below(5) : rnd_.pick(ints);
      const std::string digits = (rnd_.chance(5) ? "00" : "") + std::to_string(n);
      return {digits + after_leaf(), std::to_string(n), kind::integer};
    }
    const std::string& s = rnd_.pick(literal_strings);
    return {quote(s) + after_leaf(), quote(s), kind::string};
  }

  condition cond(const std::vector<column>& cols, int depth) {
    if (depth <= 0) return leaf(cols, kind::mixed);
    const int roll = rnd_.below(100);
    if (roll < 60) {
      static const std::vector<std::string> ops = {"EQ", "NEQ", "LT", "LTE", "GT", "GTE"};
      const std::string& op = rnd_.pick(ops);
      condition l = rnd_.chance(80) ? leaf(cols, kind::mixed) : cond(cols, depth - 1);
      // Mostly a literal or column of the same kind, so that comparisons decide something.
      condition r = rnd_.chance(80) ? leaf(cols, l.k) : cond(cols, depth - 1);
      return {op + "(" + l.alg + last_comma() + r.alg + ")", compare(op, l, r), kind::integer};
    }
    if (roll < 75) {
      condition x = cond(cols, depth - 1);
      return {"NOT(" + x.alg + ")", "(NOT " + truth(x) + ")", kind::integer};
    }
    if (roll < 95) {
      const bool is_and = rnd_.chance(50);
      condition l = cond(cols, depth - 1);
      condition r = cond(cols, depth - 1);
      return {std::string(is_and ? "AND(" : "OR(") + l.alg + last_comma() + r.alg + ")",
              "(" + truth(l) + (is_and ? " AND " : " OR ") + truth(r) + ")", kind::integer};
    }
    return leaf(cols, kind::mixed);
  }

  // alg's truth test: an integer other than 0, a string other than the empty one; NULL is
  // false. (SQL would read a string as a number.)
  static std::string truth(const condition& x) {
    switch (x.k) {
      case kind::integer:
        return "(" + x.sql + " <> 0)";
      case kind::string:
        return "(" + x.sql + " <> '')";
      case kind::mixed:
        return "(CASE WHEN typeof(" + x.sql + ") = 'integer' THEN " + x.sql + " <> 0 WHEN typeof(" +
               x.sql + ") = 'text' THEN " + x.sql + " <> '' ELSE 0 END)";
      case kind::null:
        break;
    }
    return "0";
  }

  // alg compares only values of one kind: across kinds, or with NULL, EQ, NEQ, LT and GT are
  // 0 while LTE and GTE are 1. SQL would order integers before strings.
  static std::string compare(const std::string& op, const condition& l, const condition& r) {
    const std::string across = op == "LTE" || op == "GTE" ? "1" : "0";
    if (l.k == kind::null || r.k == kind::null) return across;
    if (l.k != kind::mixed && r.k != kind::mixed && l.k != r.k) return across;
    const std::string sql_op = op == "EQ"    ? "="
                               : op == "NEQ" ? "<>"
                               : op == "LT"  ? "<"
                               : op == "LTE" ? "<="
                               : op == "GT"  ? ">"
                                             : ">=";
    const std::string same = "(" + l.sql + " " + sql_op + " " + r.sql + ")";
    if (l.k != kind::mixed && r.k != kind::mixed) return same;
    // Only column references are of mixed kind, so repeating them is cheap.
    const std::string kind_test =
        l.k == kind::mixed && r.k == kind::mixed
            ? "typeof(" + l.sql + ") = typeof(" + r.sql + ") AND typeof(" + l.sql + ") <> 'null'"
        : l.k == kind::mixed ? "typeof(" + l.sql + ") = '" + type_name(r.k) + "'"
                             : "typeof(" + r.sql + ") = '" + type_name(l.k) + "'";
    return "(CASE WHEN " + kind_test + " THEN " + same + " ELSE " + across + " END)";
  }

  static std::string type_name(kind k) { return k == kind::integer ? "integer" : "text"; }

  random_source rnd_;
  std::vector<relation> db_;
};

class sqlite_db {
 public:
  sqlite_db() { sqlite3_open(":memory:", &db_); }
  ~sqlite_db() { sqlite3_close(db_); }
  sqlite_db(const sqlite_db&) = delete;
  sqlite_db& operator=(const sqlite_db&) = delete;

  // Runs sql; on success returns true with every row formatted, in order.
  bool run(const std::string& sql, std::vector<std::string>& rows, std::string& error) {
    rows.clear();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db_);
      return false;
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        if (i) row += ",";
        switch (sqlite3_column_type(stmt, i)) {
          case SQLITE_INTEGER:
            row += std::to_string(sqlite3_column_int64(stmt, i));
            break;
          case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
            row += quote({text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, i))});
            break;
          }
          case SQLITE_NULL:
            row += "NULL";
            break;
          default:
            row += "?";
        }
      }
      rows.push_back(row);
    }
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db_);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
  }

  void exec(const std::string& sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
  }

 private:
  sqlite3* db_ = nullptr;
};

// The database as an input file for alg, for a failure report.
std::string input_file(const std::string& query_text, const std::vector<relation>& db) {
  std::string s = query_text + "\n\n";
  for (const relation& rel : db) {
    s += rel.name + "(";
    for (std::size_t i = 0; i < rel.cols.size(); ++i)
      s += (i ? "," : "") + rel.cols[i].name + " " + rel.cols[i].type;
    s += ")\n";
    // A line without a value is read as a row without values.
    for (const tuple& row : rel.rows) s += (row.empty() ? "-" : format_row(row)) + "\n";
    s += "\n";
  }
  return s;
}

// The rows padded to the relation's width.
std::vector<std::string> read_all(alg::root& rel) {
  std::vector<std::string> rows;
  const auto width = static_cast<std::size_t>(rel.col_count());
  tuple row;
  if (rel.rewind())
    while (rel.next(row)) rows.push_back(format_padded(row, width));
  return rows;
}

std::string joined(const std::vector<std::string>& rows) {
  std::string s;
  for (const std::string& row : rows) s += row + "\n";
  return s;
}

// Whether a row of rel is shorter than its scheme.
bool has_short_row(alg::root& rel) {
  const auto width = static_cast<std::size_t>(rel.col_count());
  tuple row;
  if (rel.rewind())
    while (rel.next(row))
      if (row.size() < width) return true;
  return false;
}

// Whether two column names of the relation are one name to SQL, which ignores ASCII case.
bool names_collide(const relation& rel) {
  std::vector<std::string> names;
  for (const column& c : rel.cols) {
    std::string n = c.name;
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end();
}

long env_number(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

TEST(differential, random_queries_agree_with_sqlite) {
  const auto seed = static_cast<std::uint32_t>(env_number("ALG_DIFF_SEED", default_seed));
  const long cases = env_number("ALG_DIFF_CASES", default_cases);
  generator gen(seed);
  long ran = 0;
  long translated = 0;
  int failures = 0;
  while (ran < cases && failures < 5) {
    const std::vector<relation> db = gen.database();
    catalog relations;
    sqlite_db sql;
    sqlite_db named;  // the tables under their own names, for alg's own SQL
    for (const relation& rel : db) {
      std::vector<std::string> names;
      std::vector<std::string> types;
      for (const column& c : rel.cols) {
        names.push_back(c.name);
        types.push_back(c.type);
      }
      relations.assign(*test_support::stored_relation(rel.name, names, types, rel.rows));
      sql.exec("CREATE TABLE " + rel.name + "(" + select_list(rel.cols.size(), "") + ")");
      // Columns without a declared type, so SQLite keeps each value's kind as it is.
      std::string own_names;
      for (const column& c : rel.cols)
        own_names += (own_names.empty() ? "" : ", ") + sql::identifier(c.name);
      const bool own_table = !names_collide(rel);
      if (own_table)
        named.exec("CREATE TABLE " + sql::identifier(rel.name) + "(" + own_names + ")");
      for (const tuple& row : rel.rows) {
        const std::string values = " VALUES (" + format_padded(row, rel.cols.size()) + ")";
        sql.exec("INSERT INTO " + rel.name + values);
        if (own_table) named.exec("INSERT INTO " + sql::identifier(rel.name) + values);
      }
    }

    for (int i = 0; i < queries_per_database && ran < cases && failures < 5; ++i, ++ran) {
      const query q = gen.make_query();
      const std::string where =
          "query " + q.alg + "\nSQL " + q.sql + "\ninput file:\n" + input_file(q.alg, db);

      std::ostringstream messages;
      set_diag_stream(&messages);
      std::unique_ptr<alg::root> plan = parse_algexpr(q.alg, relations);
      std::optional<std::string> own_sorted;
      std::optional<std::string> own_bag;
      if (plan) {
        own_sorted = sql::statement(*plan, true);
        own_bag = sql::statement(*plan, false);
      }
      set_diag_stream(nullptr);
      if (!plan) {
        ADD_FAILURE() << "alg rejects the query:\n" << messages.str() << where;
        ++failures;
        continue;
      }

      std::string scheme = q.name + ":";
      for (const column& c : q.cols) scheme += " " + c.name + " " + c.type;
      std::string alg_scheme = plan->name() + ":";
      for (int c = 0; c < plan->col_count(); ++c)
        alg_scheme += " " + plan->col_name(c) + " " + plan->col_type(c);

      // The plan's own rows: a bag, in no order SQL could promise.
      std::vector<std::string> bag = read_all(*plan);
      const bool repeats = read_all(*plan) == bag && read_all(*plan->clone()) == bag;
      std::sort(bag.begin(), bag.end());

      alg_distinct result(std::move(plan));
      std::vector<std::string> got = read_all(result);
      const bool result_repeats = read_all(result) == got;
      std::vector<std::string> got_exact = got;

      // The same plan with a measuring node above every node, as @explain builds it, hands
      // out the same rows, and its top node counts them.
      std::unique_ptr<alg::root> measured_plan = parse_algexpr(q.alg, relations, explain::measure);
      explain::measured measured_result(std::make_unique<alg_distinct>(std::move(measured_plan)),
                                        std::make_shared<explain::counts>());
      // Read once as rows and once as encoded rows, as the table printer reads.
      const bool measured_rows_agree = read_all(measured_result) == got;
      explain::run(measured_result);
      const bool measured_agree =
          measured_rows_agree && measured_result.seen().rows == 2 * got.size();
      // alg keeps every row holding NULL (NULL equals nothing), and keeps a short row beside
      // the same row with NULL in place of its missing values; SQL's DISTINCT holds one.
      // Such rows sort next to each other.
      got.erase(std::unique(got.begin(), got.end()), got.end());

      std::string order_by;
      for (std::size_t c = 0; c < q.cols.size(); ++c) order_by += (c ? ", " : "") + col_ref(c);
      std::vector<std::string> want;
      std::vector<std::string> want_bag;
      std::string error;
      if (!sql.run("SELECT DISTINCT * FROM (" + q.sql + ") ORDER BY " + order_by, want, error) ||
          !sql.run(q.sql, want_bag, error)) {
        ADD_FAILURE() << "SQLite rejects the query: " << error << "\n" << where;
        ++failures;
        continue;
      }
      std::sort(want_bag.begin(), want_bag.end());

      const bool agree = scheme == alg_scheme && got == want && bag == want_bag && repeats &&
                         result_repeats && measured_agree;
      if (!agree) {
        ++failures;
        ADD_FAILURE() << where << "scheme: " << alg_scheme << " (expected " << scheme << ")\n"
                      << "result:\n"
                      << joined(got) << "SQLite:\n"
                      << joined(want) << "plan rows, sorted:\n"
                      << joined(bag) << "SQLite:\n"
                      << joined(want_bag) << "same rows on every rewind and in a clone: " << repeats
                      << ", " << result_repeats << "\nmeasured plan agrees: " << measured_agree;
        continue;
      }

      // alg's own SQL: refused only for a relation whose column names SQL cannot tell apart.
      if (!own_sorted || !own_bag) {
        const bool colliding = std::any_of(db.begin(), db.end(), names_collide);
        const bool refusal_said = messages.str().starts_with("sql: relation ");
        if (!colliding || !refusal_said) {
          ++failures;
          ADD_FAILURE() << "no SQL for the query:\n" << messages.str() << where;
        }
        continue;
      }
      std::vector<std::string> own_rows;
      std::vector<std::string> own_bag_rows;
      if (!named.run(*own_sorted, own_rows, error) || !named.run(*own_bag, own_bag_rows, error)) {
        ++failures;
        ADD_FAILURE() << "SQLite rejects alg's SQL: " << error << "\n" << *own_sorted << where;
        continue;
      }
      std::sort(own_bag_rows.begin(), own_bag_rows.end());
      // A row shorter than its scheme is held with NULL in the table, where it is no longer
      // told apart from a row holding NULL: alg removes a repeated short row (it holds no
      // NULL), SQL keeps each copy. Only there are neighbouring equal rows merged.
      if (has_short_row(result)) {
        got_exact.erase(std::unique(got_exact.begin(), got_exact.end()), got_exact.end());
        own_rows.erase(std::unique(own_rows.begin(), own_rows.end()), own_rows.end());
      }
      ++translated;
      if (got_exact != own_rows || bag != own_bag_rows) {
        ++failures;
        ADD_FAILURE() << "alg's SQL disagrees:\n"
                      << *own_sorted << where << "result:\n"
                      << joined(got_exact) << "alg's SQL:\n"
                      << joined(own_rows) << "plan rows, sorted:\n"
                      << joined(bag) << "alg's SQL without distinct, sorted:\n"
                      << joined(own_bag_rows);
      }
    }
  }
  std::cout << "differential: " << ran << " queries, " << translated
            << " of them also run as alg's own SQL, seed " << seed << ", " << failures
            << " failures\n";
  // Most databases have tables SQL can hold, so most queries must have run as alg's SQL.
  EXPECT_GT(translated * 2, ran);
}

}  // namespace
