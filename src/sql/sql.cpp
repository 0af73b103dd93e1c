#include "sql/sql.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <vector>

#include "alg/binary.h"
#include "alg/distinct.h"
#include "alg/divide.h"
#include "alg/join.h"
#include "alg/unary.h"
#include "input/diag.h"
#include "sql/condition_sql.h"

namespace sql {
namespace {

// A plan the statement cannot express; its text is the message.
struct untranslatable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Names compared as SQL compares identifiers: ASCII letters without case.
std::string folded(std::string_view name) {
  std::string s(name);
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Every node's columns are called c1, ..., cn inside the statement, so that no reference is
// ambiguous however the plan's own names repeat (a product of a relation with itself, a rename
// to a name used twice); only the final select gives them the plan's names.
std::string col(int i) { return "c" + std::to_string(i + 1); }

std::string col_list(int n, std::string_view prefix = "") {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i > 0 ? ", " : "") + std::string(prefix) + col(i);
  return s;
}

// "c1 IS NOT NULL AND ..." (joiner " AND ", test "IS NOT NULL") or "c1 IS NULL OR ...".
std::string every_col(int n, std::string_view test, std::string_view joiner) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    s += (i > 0 ? std::string(joiner) : "") + col(i) + " " + std::string(test);
  }
  return s;
}
std::string without_null(int n) { return every_col(n, "IS NOT NULL", " AND "); }
std::string with_null(int n) { return every_col(n, "IS NULL", " OR "); }

// The statement being written: one common table expression per node, named prefix1,
// prefix2, ... in the order they are needed.
class builder {
 public:
  explicit builder(std::string prefix) : prefix_(std::move(prefix)) {}

  // The name of the common table expression that holds node's rows.
  std::string rows_of(const alg::root& node);
  // Adds a common table expression with the query body; returns its name.
  std::string add(const std::string& body) {
    parts_.push_back(body);
    return prefix_ + std::to_string(parts_.size());
  }
  // Records a stored relation's name as a table the statement reads.
  void reads_table(const std::string& name) { tables_.insert(folded(name)); }

  const std::set<std::string>& tables() const { return tables_; }
  std::string with_clause() const {
    std::string s = "WITH\n";
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      s += "  " + prefix_ + std::to_string(i + 1) + " AS (" + parts_[i] + ")" +
           (i + 1 < parts_.size() ? ",\n" : "\n");
    }
    return s;
  }

 private:
  std::string prefix_;
  std::vector<std::string> parts_;
  std::set<std::string> tables_;
};

// The translation of each node class. Each returns the name of the common table expression
// holding the node's rows (builder::add), with the columns c1, ..., cn.

std::string stored(const alg_cnst& rel, builder& b) {
  // A row shorter than its scheme is held in the table with NULL in its missing places.
  std::set<std::string> seen;
  std::string list;
  for (int i = 0; i < rel.col_count(); ++i) {
    if (!seen.insert(folded(rel.col_name(i))).second) {
      throw untranslatable("sql: relation " + quoted(rel.name()) + " has two columns named " +
                           quoted(rel.col_name(i)));
    }
    list += (i > 0 ? ", " : "") + identifier(rel.col_name(i)) + " AS " + col(i);
  }
  b.reads_table(rel.name());
  return b.add("SELECT " + list + " FROM " + identifier(rel.name()));
}

// The rows of from for which condition holds, its columns named by scheme: the condition sees
// the last column of a name, as a selection binds it.
std::string filtered(const std::string& from, const alg::root& scheme,
                     const logexpr::root& condition, builder& b) {
  const column_finder find = [&scheme](const std::string& name) -> std::optional<column_ref> {
    for (int i = scheme.col_count() - 1; i >= 0; --i) {
      if (scheme.col_name(i) == name) {
        return column_ref{col(i), folded(scheme.col_type(i)).starts_with("int")};
      }
    }
    return std::nullopt;
  };
  return b.add("SELECT * FROM " + from + " WHERE " + condition_truth(condition, find));
}

std::string select(const alg_select& node, builder& b) {
  return filtered(b.rows_of(node.input()), node.input(), node.condition(), b);
}

std::string project(const alg_project& node, builder& b) {
  // The projection already holds the first column of each name.
  const std::string from = b.rows_of(node.input());
  std::string list;
  for (std::size_t i = 0; i < node.indexes().size(); ++i) {
    const int at = node.indexes()[i];
    list += (i > 0 ? ", " : "") + (at < 0 ? std::string("NULL") : col(at)) + " AS " +
            col(static_cast<int>(i));
  }
  return b.add("SELECT " + list + " FROM " + from);
}

std::string rename(const alg_rename& node, builder& b) {
  // Only the names change, and inside the statement columns go by position.
  return b.rows_of(node.input());
}

// Every left row followed by every right row. A left row shorter than its scheme is padded
// with NULL before the right values: in the tables it already is.
std::string pairs(const alg::root& left_node, const alg::root& right_node, builder& b) {
  const std::string left = b.rows_of(left_node);
  const std::string right = b.rows_of(right_node);
  const int left_count = left_node.col_count();
  const int count = left_count + right_node.col_count();
  std::string list;
  for (int i = 0; i < count; ++i) {
    list += (i > 0 ? ", " : "") + (i < left_count ? "l." + col(i) : "r." + col(i - left_count)) +
            " AS " + col(i);
  }
  return b.add("SELECT " + list + " FROM " + left + " AS l CROSS JOIN " + right + " AS r");
}

std::string product(const alg_product& node, builder& b) {
  return pairs(node.left(), node.right(), b);
}

// The natural joins match the key columns with "=": a NULL key matches nothing (unknown), and
// an integer never equals a string in SQLite's comparison of values without a declared type.
// The join on a condition is the product's rows for which the condition holds.
std::string join(const alg_join& node, builder& b) {
  if (node.condition() != nullptr) {
    return filtered(pairs(node.left(), node.right(), b), node, *node.condition(), b);
  }
  const std::string left = b.rows_of(node.left());
  const std::string right = b.rows_of(node.right());
  std::string on;
  for (std::size_t k = 0; k < node.left_keys().size(); ++k) {
    on +=
        (k > 0 ? " AND l." : "l.") + col(node.left_keys()[k]) + " = r." + col(node.right_keys()[k]);
  }
  if (on.empty()) on = "TRUE";
  const join_kind kind = node.kind();
  if (kind == join_kind::semi || kind == join_kind::anti) {
    // The left rows, as often as they come, that have a partner (or none).
    return b.add("SELECT * FROM " + left + " AS l WHERE " +
                 (kind == join_kind::anti ? "NOT " : "") + "EXISTS (SELECT 1 FROM " + right +
                 " AS r WHERE " + on + ")");
  }
  // A right row without a partner keeps its own values in the key columns: with a partner the
  // two sides' values there are equal, so the right join takes the right value and the full
  // join the left one when there is a left row.
  const int left_count = node.left().col_count();
  std::string list;
  for (int i = 0; i < left_count; ++i) {
    std::string value = "l." + col(i);
    for (std::size_t k = 0; k < node.left_keys().size(); ++k) {
      if (node.left_keys()[k] != i) continue;
      const std::string right_value = "r." + col(node.right_keys()[k]);
      if (kind == join_kind::right) value = right_value;
      if (kind == join_kind::full) value = "COALESCE(" + value + ", " + right_value + ")";
    }
    list += (i > 0 ? ", " : "") + value + " AS " + col(i);
  }
  for (std::size_t k = 0; k < node.right_extras().size(); ++k) {
    list += (list.empty() ? "" : ", ") + std::string("r.") + col(node.right_extras()[k]) + " AS " +
            col(left_count + static_cast<int>(k));
  }
  const std::string_view how = kind == join_kind::left    ? " LEFT JOIN "
                               : kind == join_kind::right ? " RIGHT JOIN "
                               : kind == join_kind::full  ? " FULL JOIN "
                                                          : " JOIN ";
  return b.add("SELECT " + list + " FROM " + left + " AS l" + std::string(how) + right +
               " AS r ON " + on);
}

// Union and difference read distinct inputs; the set operations of SQL remove duplicates
// themselves, so the plan below the distinct node is read.
const alg::root& set_input(const alg::root& input) {
  const auto* d = dynamic_cast<const alg_distinct*>(&input);
  return d != nullptr ? d->plan_input() : input;
}

// A row holding NULL equals no row: union keeps every such row of both inputs and difference
// every such row of its left input, however often it occurs. SQL's UNION and EXCEPT would
// take NULLs as equal, so they see only the rows without NULL, and the others are added.
std::string set_union(const alg_union& node, builder& b) {
  const std::string left = b.rows_of(set_input(node.left()));
  const std::string right = b.rows_of(set_input(node.right()));
  const int n = node.col_count();
  return b.add("SELECT * FROM " + left + " WHERE " + without_null(n) + " UNION SELECT * FROM " +
               right + " WHERE " + without_null(n) + " UNION ALL SELECT * FROM " + left +
               " WHERE " + with_null(n) + " UNION ALL SELECT * FROM " + right + " WHERE " +
               with_null(n));
}

std::string set_minus(const alg_minus& node, builder& b) {
  const std::string left = b.rows_of(set_input(node.left()));
  const std::string right = b.rows_of(set_input(node.right()));
  const int n = node.col_count();
  return b.add("SELECT * FROM " + left + " WHERE " + without_null(n) + " EXCEPT SELECT * FROM " +
               right + " WHERE " + without_null(n) + " UNION ALL SELECT * FROM " + left +
               " WHERE " + with_null(n));
}

// The rows both inputs hold, each once; a row holding NULL equals no row, so none of them.
std::string set_intersect(const alg_intersect& node, builder& b) {
  const std::string left = b.rows_of(set_input(node.left()));
  const std::string right = b.rows_of(set_input(node.right()));
  const int n = node.col_count();
  return b.add("SELECT * FROM " + left + " WHERE " + without_null(n) + " INTERSECT SELECT * FROM " +
               right + " WHERE " + without_null(n));
}

// The X-parts of the left rows that occur with every row of the right input, each once (SQL's
// double NOT EXISTS). A NULL matches nothing: an X-part holding NULL never qualifies, and a
// right row holding NULL, which no left row meets, lets none qualify. With no right rows every
// X-part qualifies, and one holding NULL equals no other, so it comes as often as it occurs.
std::string divide(const alg_divide& node, builder& b) {
  const std::string left = b.rows_of(node.left());
  const std::string right = b.rows_of(node.right());
  const std::vector<int>& x = node.quotient_columns();
  std::string list;
  std::string same_x;
  std::string x_null;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const std::string c = col(x[k]);
    list += (k > 0 ? ", l." : "l.") + c + " AS " + col(static_cast<int>(k));
    same_x += (k > 0 ? " AND m." : "m.") + c + " = l." + c;
    x_null += (k > 0 ? " OR l." : "l.") + c + " IS NULL";
  }
  std::string same_y;
  for (std::size_t k = 0; k < node.left_divisor_columns().size(); ++k) {
    same_y += " AND m." + col(node.left_divisor_columns()[k]) + " = s." +
              col(node.right_divisor_columns()[k]);
  }
  return b.add("SELECT DISTINCT " + list + " FROM " + left + " AS l WHERE NOT (" + x_null +
               ") AND NOT EXISTS (SELECT 1 FROM " + right +
               " AS s WHERE NOT EXISTS (SELECT 1 FROM " + left + " AS m WHERE " + same_x + same_y +
               ")) UNION ALL SELECT " + list + " FROM " + left + " AS l WHERE (" + x_null +
               ") AND NOT EXISTS (SELECT 1 FROM " + right + ")");
}

// The body of a distinct node: a row without NULL once, a row holding NULL every time.
std::string unique_rows(const std::string& from, int n, const std::string& names) {
  return "SELECT DISTINCT " + names + " FROM " + from + " WHERE " + without_null(n) +
         "\nUNION ALL\nSELECT " + col_list(n) + " FROM " + from + " WHERE " + with_null(n);
}

std::string distinct(const alg_distinct& node, builder& b) {
  const std::string from = b.rows_of(node.plan_input());
  const int n = node.col_count();
  return b.add(unique_rows(from, n, col_list(n)));
}

// A node's translation, or std::nullopt when node is not of the class.
using rule = std::optional<std::string> (*)(const alg::root& node, builder& b);

template <class Node, std::string (*Translate)(const Node&, builder&)>
std::optional<std::string> rule_for(const alg::root& node, builder& b) {
  const auto* n = dynamic_cast<const Node*>(&node);
  if (n == nullptr) return std::nullopt;
  return Translate(*n, b);
}

// Every node class: a new operator is its translation and a line here.
constexpr rule rules[] = {
    rule_for<alg_cnst, stored>,     rule_for<alg_select, select>,
    rule_for<alg_project, project>, rule_for<alg_rename, rename>,
    rule_for<alg_product, product>, rule_for<alg_union, set_union>,
    rule_for<alg_minus, set_minus>, rule_for<alg_distinct, distinct>,
    rule_for<alg_divide, divide>,   rule_for<alg_intersect, set_intersect>,
    rule_for<alg_join, join>,
};

std::string builder::rows_of(const alg::root& node) {
  for (const rule r : rules) {
    if (std::optional<std::string> name = r(node, *this)) return *name;
  }
  throw untranslatable("sql: an operator of this query has no translation yet");
}

// The final select: the plan's own column names, in order, and with sorted_unique the rows of
// a distinct node, sorted by every column with NULL first (as alg sorts; SQLite's default, not
// PostgreSQL's).
std::string final_select(const alg::root& plan, const std::string& from, bool sorted_unique) {
  const int n = plan.col_count();
  std::string names;
  for (int i = 0; i < n; ++i) {
    names += (i > 0 ? ", " : "") + col(i) + " AS " + identifier(plan.col_name(i));
  }
  if (!sorted_unique) return "SELECT " + names + " FROM " + from;
  std::string order;
  for (int i = 0; i < n; ++i) order += (i > 0 ? ", " : "") + std::to_string(i + 1) + " NULLS FIRST";
  return unique_rows(from, n, names) + "\nORDER BY " + order;
}

// Names for the common table expressions that no table of the statement has.
std::string free_prefix(const std::set<std::string>& tables) {
  std::string prefix = "q";
  const auto taken = [&tables](const std::string& p) {
    return std::any_of(tables.begin(), tables.end(), [&p](const std::string& t) {
      return t.starts_with(p) && t.size() > p.size() &&
             std::all_of(t.begin() + static_cast<std::ptrdiff_t>(p.size()), t.end(),
                         [](unsigned char c) { return std::isdigit(c) != 0; });
    });
  };
  while (taken(prefix)) prefix = "q" + prefix;
  return prefix;
}

}  // namespace

std::optional<std::string> statement(const alg::root& plan, bool sorted_unique) {
  try {
    builder first("q");
    first.rows_of(plan);
    builder b(free_prefix(first.tables()));
    const std::string from = b.rows_of(plan);
    return b.with_clause() + final_select(plan, from, sorted_unique) + ";\n";
  } catch (const untranslatable& fault) {
    diag(fault.what());
    return std::nullopt;
  }
}

std::string identifier(std::string_view name) { return enclosed(name, '"'); }

}  // namespace sql
