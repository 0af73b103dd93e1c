#include "sql/condition_sql.h"

#include <string_view>
#include <vector>

namespace sql {
namespace {

// What is known of an operand's value before the query runs. A column may hold values of
// either kind and NULL whatever its declared type says, since the reader takes any value in
// any column; only the form of its kind tests follows the declared type.
enum class form { integer, string, null, int_column, text_column };

// An operand or a whole condition. A condition (a comparison or a connective) is an SQL
// boolean that is never unknown; as an operand its value is the integer 1 or 0.
struct term {
  std::string text;
  form kind = form::null;
  bool boolean = false;
  bool constant_true = false;  // for a constant: its truth
};

constexpr std::string_view always = "TRUE";
constexpr std::string_view never = "FALSE";

// The value of t. A condition's value is the integer 1 when it holds and 0 otherwise.
std::string value_text(const term& t) {
  return t.boolean ? "CASE WHEN " + t.text + " THEN 1 ELSE 0 END" : t.text;
}

// Kind tests, exact on SQLite, where every integer sorts before every string and NULL compares
// to nothing, and written only with comparisons that a strictly typed engine accepts for the
// declared type: an integer column is tested by a range of integers, a text column by a
// comparison with the empty string, the smallest string. A test of NULL is unknown or FALSE,
// never TRUE, so it only ever guards a branch.
std::string is_int(const term& t) {
  if (t.boolean) return std::string(always);
  switch (t.kind) {
    case form::integer:
      return std::string(always);
    case form::string:
    case form::null:
      return std::string(never);
    case form::int_column:
      return "(" + t.text + " BETWEEN -2147483648 AND 2147483647)";
    case form::text_column:
      return "(" + t.text + " IS NOT NULL AND NOT " + t.text + " >= '')";
  }
  return std::string(never);
}

std::string is_text(const term& t) {
  if (t.boolean) return std::string(never);
  switch (t.kind) {
    case form::string:
      return std::string(always);
    case form::integer:
    case form::null:
      return std::string(never);
    case form::int_column:
      return "(" + t.text + " IS NOT NULL AND NOT " + t.text +
             " BETWEEN -2147483648 AND 2147483647)";
    case form::text_column:
      return "(" + t.text + " >= '')";
  }
  return std::string(never);
}

// The value as the declared type of the other kind sees it: a cast that does nothing on
// SQLite, where the kind test guarding it has passed, and lets a strictly typed engine accept
// the comparison.
std::string int_view(const term& t) {
  return t.kind == form::text_column ? "CAST(" + t.text + " AS INTEGER)" : value_text(t);
}
std::string text_view(const term& t) {
  return t.kind == form::int_column ? "CAST(" + t.text + " AS TEXT)" : t.text;
}

// Both tests, with the known ones folded.
std::string both(const std::string& a, const std::string& b) {
  if (a == never || b == never) return std::string(never);
  if (a == always) return b;
  if (b == always) return a;
  return a + " AND " + b;
}

// alg's truth of a value: an integer other than 0 or a non-empty string; NULL is false. SQL
// would read a string as a number, and NULL as unknown.
std::string truth(const term& t) {
  if (t.boolean) return t.text;
  switch (t.kind) {
    case form::integer:
    case form::string:
      return std::string(t.constant_true ? always : never);
    case form::null:
      return std::string(never);
    case form::int_column:
    case form::text_column:
      return "CASE WHEN " + is_int(t) + " THEN " + int_view(t) + " <> 0 WHEN " + is_text(t) +
             " THEN " + text_view(t) + " <> '' ELSE FALSE END";
  }
  return std::string(never);
}

// alg compares two values only when both are integers or both are strings (strings byte by
// byte, as SQLite's default collation does). Across kinds and with NULL, EQ, NEQ, LT and GT
// are false while LTE and GTE are true (they hold unless the other order holds); SQL would
// give unknown for NULL and order integers before strings. Each branch runs only where both
// values have its kind, so the comparison in it is never unknown.
std::string compare(const std::string& op, const term& l, const term& r) {
  const std::string_view sql_op = op == "EQ"    ? "="
                                  : op == "NEQ" ? "<>"
                                  : op == "LT"  ? "<"
                                  : op == "LTE" ? "<="
                                  : op == "GT"  ? ">"
                                                : ">=";
  const std::string across(op == "LTE" || op == "GTE" ? always : never);
  struct branch {
    std::string guard;
    std::string comparison;
  };
  std::vector<branch> branches;
  const std::string ints = both(is_int(l), is_int(r));
  if (ints != never) {
    branches.push_back(
        {ints, "(" + int_view(l) + " " + std::string(sql_op) + " " + int_view(r) + ")"});
  }
  const std::string strings = both(is_text(l), is_text(r));
  if (strings != never) {
    branches.push_back(
        {strings, "(" + text_view(l) + " " + std::string(sql_op) + " " + text_view(r) + ")"});
  }
  if (branches.empty()) return across;
  if (branches.front().guard == always) return branches.front().comparison;
  std::string text = "CASE";
  for (const branch& b : branches) text += " WHEN " + b.guard + " THEN " + b.comparison;
  return text + " ELSE " + across + " END";
}

term translate(const logexpr::root& e, const column_finder& find) {
  if (const auto* v = dynamic_cast<const logexpr::var*>(&e)) {
    // A name the input lacks reads as NULL.
    const std::optional<column_ref> ref = find(v->name());
    if (!ref) return {"NULL", form::null};
    return {ref->text, ref->declared_int ? form::int_column : form::text_column};
  }
  if (const auto* c = dynamic_cast<const logexpr::cnst*>(&e)) {
    const value& x = c->constant();
    if (x.is_int()) return {std::to_string(x.as_int()), form::integer, false, x.is_true()};
    if (x.is_string()) return {enclosed(x.as_string(), '\''), form::string, false, x.is_true()};
    return {"NULL", form::null};
  }
  if (const auto* n = dynamic_cast<const logexpr::op_not*>(&e)) {
    return {"(NOT " + truth(translate(n->operand(), find)) + ")", form::integer, true};
  }
  const auto& b = dynamic_cast<const logexpr::binop&>(e);
  const term l = translate(b.left(), find);
  const term r = translate(b.right(), find);
  const std::string op = b.op_name();
  if (op == "AND" || op == "OR") {
    return {"(" + truth(l) + " " + op + " " + truth(r) + ")", form::integer, true};
  }
  return {compare(op, l, r), form::integer, true};
}

}  // namespace

std::string condition_truth(const logexpr::root& condition, const column_finder& find) {
  return truth(translate(condition, find));
}

std::string enclosed(std::string_view text, char mark) {
  std::string s(1, mark);
  for (const char c : text) {
    if (c == mark) s += mark;
    s += c;
  }
  return s + mark;
}

}  // namespace sql
