// Condition trees: evaluation by name and by row position, deep copies and the text form.
#include "logexpr/logexpr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "parser/parse_logexpr.h"

namespace {

using logexpr::root;
using node = std::unique_ptr<root>;

// The ends of the signed 32-bit range, used for ordering and for printing the extreme integers.
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// Leaf builders: a column reference by name, an integer constant, a string constant, and a NULL
// constant made from a default value.
node col(std::string_view name) { return std::make_unique<logexpr::var>(std::string(name)); }
node num(std::int32_t i) { return std::make_unique<logexpr::cnst>(i); }
node str(std::string_view s) { return std::make_unique<logexpr::cnst>(value(s)); }
node null() { return std::make_unique<logexpr::cnst>(value()); }

template <class Op>
node op(node left, node right) {
  // Builds any two-operand node from two subtrees and takes ownership of both.
  return std::make_unique<Op>(std::move(left), std::move(right));
}
node eq(node l, node r) { return op<logexpr::op_eq>(std::move(l), std::move(r)); }
node neq(node l, node r) { return op<logexpr::op_neq>(std::move(l), std::move(r)); }
node lt(node l, node r) { return op<logexpr::op_lt>(std::move(l), std::move(r)); }
node lte(node l, node r) { return op<logexpr::op_lte>(std::move(l), std::move(r)); }
node gt(node l, node r) { return op<logexpr::op_gt>(std::move(l), std::move(r)); }
node gte(node l, node r) { return op<logexpr::op_gte>(std::move(l), std::move(r)); }
node and_of(node l, node r) { return op<logexpr::op_and>(std::move(l), std::move(r)); }
node or_of(node l, node r) { return op<logexpr::op_or>(std::move(l), std::move(r)); }
node not_of(node x) { return std::make_unique<logexpr::op_not>(std::move(x)); }

// A value as the tests expect it, written without the value printer under test.
std::string show(const value& v) {
  // Shows integers in decimal, strings between single quotes with no escaping, and any other value
  // as NULL. The tests compare these strings rather than value objects.
  if (v.is_int()) return std::to_string(v.as_int());
  if (v.is_string()) {
    std::string quoted = "'";
    quoted.append(v.as_string()).push_back('\'');
    return quoted;
  }
  return "NULL";
}

std::string printed(const root& e) {
  std::ostringstream out;
  e.print(out);
  return out.str();
}

// The same bindings twice: as a vm for eval, and as a row with column positions for eval_row.
// x and y are bound to nothing.
struct bindings {
  std::vector<std::string> columns;
  tuple row;
  vm names;

  // Adds to all three at once. A name's index in columns is then its value's position in row, and
  // names holds the same value under that name.
  void add(const std::string& name, const value& v) {
    columns.push_back(name);
    row.push_back(v);
    names.set(name, v);
  }
  // Gives the first position holding the name, or -1 if there is none. The lambda captures this,
  // so it must not be called after the bindings object is gone.
  logexpr::column_lookup lookup() const {
    return [this](const std::string& name) {
      for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name) return static_cast<int>(i);
      }
      return -1;
    };
  }
};

// Positions are a 0, b 1, n 2, z 3, s 4, e 5. The values cover a positive, a negative and a zero
// integer, and a non-empty and an empty string.
bindings standard_bindings() {
  bindings b;
  b.add("a", value(10));
  b.add("b", value(20));
  b.add("n", value(-5));
  b.add("z", value(0));
  b.add("s", value("abc"));
  b.add("e", value(""));
  return b;
}

// An operand of a comparison case: a column, an integer, a string or NULL.
struct leaf {
  // i matters only for integer leaves, and s only for column and string leaves.
  enum kind_t { column, integer, string, null_value } kind;
  std::int32_t i = 0;
  std::string_view s = {};
};
constexpr leaf ref(std::string_view name) { return {leaf::column, 0, name}; }
constexpr leaf lit(std::int32_t i) { return {leaf::integer, i, {}}; }
constexpr leaf lit(std::string_view s) { return {leaf::string, 0, s}; }
constexpr leaf null_lit() { return {leaf::null_value, 0, {}}; }

// Makes a fresh node on each call. null_value, and any value outside the enum, falls through to
// the NULL constant.
node build(const leaf& l) {
  switch (l.kind) {
    case leaf::column:
      return col(l.s);
    case leaf::integer:
      return num(l.i);
    case leaf::string:
      return str(l.s);
    case leaf::null_value:
      break;
  }
  return null();
}

struct comparison_case {
  const char* name;
  leaf left;
  leaf right;
  const char* expected;  // the results of EQ NEQ LT LTE GT GTE, one digit each
};

// Names the case in failure reports.
void PrintTo(const comparison_case& c, std::ostream* out) { *out << c.name; }

// l < r: 011100, l == r: 100101, l > r: 010011; different kinds or NULL: 000101.
const comparison_case comparison_cases[] = {
    {"ints_less", ref("a"), ref("b"), "011100"},
    {"ints_equal", ref("a"), ref("a"), "100101"},
    {"ints_greater", ref("b"), ref("a"), "010011"},
    {"column_equals_constant", ref("a"), lit(10), "100101"},
    {"negative_before_positive", ref("n"), lit(3), "011100"},
    {"ints_compare_signed", lit(int_min), lit(int_max), "011100"},
    {"zero_after_minus_one", ref("z"), lit(-1), "010011"},
    {"string_prefix_first", lit("ab"), lit("abc"), "011100"},
    {"upper_case_before_lower_case", lit("Z"), lit("a"), "011100"},
    {"strings_equal", ref("s"), lit("abc"), "100101"},
    {"empty_string_first", ref("e"), lit("a"), "011100"},
    {"high_bytes_after_ascii", lit("\x80"), lit("z"), "010011"},
    {"byte_after_zero_byte", lit(std::string_view("a\0b", 3)), lit("a"), "010011"},
    {"long_strings_equal", lit("abcdefghijklmnopq"), lit("abcdefghijklmnopq"), "100101"},
    {"long_strings_last_byte", lit("abcdefghijklmnopX"), lit("abcdefghijklmnopY"), "011100"},
    {"short_prefix_of_long_string", lit("abcdefghijklmn"), lit("abcdefghijklmno"), "011100"},
    {"int_and_string_of_its_digits", ref("a"), lit("10"), "000101"},
    {"string_and_int", lit("10"), ref("a"), "000101"},
    {"zero_and_empty_string", ref("z"), ref("e"), "000101"},
    {"int_and_null", ref("a"), null_lit(), "000101"},
    {"null_and_null", null_lit(), null_lit(), "000101"},
    {"unbound_and_itself", ref("x"), ref("x"), "000101"},
    {"unbound_and_int", ref("x"), lit(0), "000101"},
};

using binop_builder = node (*)(node, node);
// This order is the digit order of expected: EQ, NEQ, LT, LTE, GT, GTE. Reordering either one
// breaks every comparison case.
constexpr binop_builder comparisons[] = {eq, neq, lt, lte, gt, gte};

// Maps the integers 0 and 1 to their digits. Anything else (a string, NULL or another integer)
// becomes '?', so a result of the wrong kind fails visibly.
char digit(const value& v) {
  if (v.is_int() && (v.as_int() == 0 || v.as_int() == 1))
    return static_cast<char>('0' + v.as_int());
  return '?';
}

class logexpr_comparison : public testing::TestWithParam<comparison_case> {};

// Each comparison is built fresh, evaluated by name, then bound to column positions and evaluated
// on the row. For ints_less, a is 10 and b is 20: EQ 0, NEQ 1, LT 1, LTE 1, GT 0, GTE 0, giving
// "011100".
TEST_P(logexpr_comparison, by_name_and_by_row) {
  const comparison_case& c = GetParam();
  const bindings b = standard_bindings();
  std::string by_name, by_row;
  for (binop_builder make : comparisons) {
    node tree = make(build(c.left), build(c.right));
    by_name += digit(tree->eval(b.names));
    tree->bind_columns(b.lookup());
    by_row += digit(tree->eval_row(b.row));
  }
  EXPECT_EQ(by_name, c.expected);
  EXPECT_EQ(by_row, c.expected);
}

INSTANTIATE_TEST_SUITE_P(logexpr, logexpr_comparison, testing::ValuesIn(comparison_cases),
                         [](const testing::TestParamInfo<comparison_case>& p) {
                           return std::string(p.param.name);
                         });

struct evaluation_case {
  const char* name;
  // A factory rather than a tree, since node is move-only and each run binds columns into a tree
  // of its own.
  std::function<node()> tree;
  const char* expected;
};

// Names the case in failure reports.
void PrintTo(const evaluation_case& c, std::ostream* out) { *out << c.name; }

// As these cases show, 0, the empty string and NULL are false, and any other integer (even -1) or
// string (even "0") is true. AND and OR yield 1 or 0, never an operand. Across kinds, EQ and NEQ
// both give 0, so NOT(EQ(a,'10')) is 1 while NEQ(a,'10') is 0.
const evaluation_case evaluation_cases[] = {
    {"column_yields_its_value", [] { return col("s"); }, "'abc'"},
    {"unbound_column_yields_null", [] { return col("x"); }, "NULL"},
    {"column_names_are_case_sensitive", [] { return col("A"); }, "NULL"},
    {"constant_yields_its_value", [] { return str(""); }, "''"},
    {"not_of_true_column", [] { return not_of(col("a")); }, "0"},
    {"double_negation", [] { return not_of(not_of(col("a"))); }, "1"},
    {"not_of_zero", [] { return not_of(num(0)); }, "1"},
    {"not_of_minus_one", [] { return not_of(num(-1)); }, "0"},
    {"not_of_empty_string", [] { return not_of(str("")); }, "1"},
    {"not_of_string_zero", [] { return not_of(str("0")); }, "0"},
    {"not_of_unbound", [] { return not_of(col("x")); }, "1"},
    {"not_of_null", [] { return not_of(null()); }, "1"},
    {"and_of_string_and_int", [] { return and_of(str("x"), num(1)); }, "1"},
    {"and_with_false_right", [] { return and_of(num(1), num(0)); }, "0"},
    {"and_of_unbound", [] { return and_of(col("x"), col("y")); }, "0"},
    {"and_yields_one_not_its_operand", [] { return and_of(col("s"), col("a")); }, "1"},
    {"or_of_zero_and_empty_string", [] { return or_of(num(0), str("")); }, "0"},
    {"or_with_negative_right", [] { return or_of(col("z"), col("n")); }, "1"},
    {"or_yields_one_not_its_operand", [] { return or_of(col("b"), col("x")); }, "1"},
    {"or_of_nulls", [] { return or_of(null(), col("y")); }, "0"},
    {"comparison_result_is_integer", [] { return eq(lt(col("a"), col("b")), num(1)); }, "1"},
    {"comparison_results_compared",
     [] { return lt(eq(col("a"), col("b")), eq(col("a"), col("a"))); }, "1"},
    {"comparison_result_never_equals_string", [] { return eq(gt(col("b"), col("a")), str("1")); },
     "0"},
    {"not_eq_across_kinds_holds", [] { return not_of(eq(col("a"), str("10"))); }, "1"},
    {"lte_and_gte_across_kinds_hold",
     [] { return and_of(lte(col("a"), str("10")), gte(col("a"), str("10"))); }, "1"},
    {"connective_of_comparisons",
     [] { return and_of(gt(col("b"), col("a")), neq(col("s"), str("abd"))); }, "1"},
};

class logexpr_evaluation : public testing::TestWithParam<evaluation_case> {};

TEST_P(logexpr_evaluation, by_name_and_by_row) {
  const evaluation_case& c = GetParam();
  const bindings b = standard_bindings();
  node tree = c.tree();
  // The same tree is evaluated by name before bind_columns and by row after it, and expected must
  // hold both times.
  EXPECT_EQ(show(tree->eval(b.names)), c.expected);
  tree->bind_columns(b.lookup());
  EXPECT_EQ(show(tree->eval_row(b.row)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(logexpr, logexpr_evaluation, testing::ValuesIn(evaluation_cases),
                         [](const testing::TestParamInfo<evaluation_case>& p) {
                           return std::string(p.param.name);
                         });

TEST(logexpr, eval_leaves_bindings_unchanged) {
  const bindings b = standard_bindings();
  // Evaluates a copy of the vm. Afterwards x still reads NULL and a still reads 10, so evaluating
  // an unbound name gives it no value.
  vm names = b.names;
  EXPECT_EQ(show(eq(col("x"), col("a"))->eval(names)), "0");
  EXPECT_EQ(show(names.get("x")), "NULL");
  EXPECT_EQ(show(names.get("a")), "10");
}

// A column whose position lies past the end of the row, and a name with no position, read as
// NULL, exactly as an unbound name does in eval.
TEST(logexpr, eval_row_reads_null_past_the_row_and_for_unknown_names) {
  const std::vector<std::string> columns = {"a", "b", "c"};
  const auto lookup = [&](const std::string& name) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i] == name) return static_cast<int>(i);
    }
    return -1;
  };
  // short_row holds only a and b. c therefore maps to position 2, past the row's end, and d has no
  // position at all.
  const tuple short_row = {value(10), value(20)};
  vm names;
  names.set("a", value(10));
  names.set("b", value(20));

  // Results follow the comparison table. NULL against NULL gives EQ 0 but LTE and GTE 1, NOT of
  // NULL is 1, and AND with a NULL right side is 0.
  const std::vector<std::pair<std::function<node()>, const char*>> cases = {
      {[] { return col("c"); }, "NULL"},
      {[] { return col("d"); }, "NULL"},
      {[] { return eq(col("c"), col("c")); }, "0"},
      {[] { return lte(col("c"), col("c")); }, "1"},
      {[] { return gte(col("d"), num(1)); }, "1"},
      {[] { return not_of(col("c")); }, "1"},
      {[] { return and_of(col("b"), col("c")); }, "0"},
      {[] { return or_of(col("d"), col("a")); }, "1"},
      {[] { return lt(col("a"), col("b")); }, "1"},
  };
  for (const auto& [make, expected] : cases) {
    node tree = make();
    // Labels any failure in this loop with the printed tree.
    SCOPED_TRACE(printed(*tree));
    EXPECT_EQ(show(tree->eval(names)), expected);
    tree->bind_columns(lookup);
    EXPECT_EQ(show(tree->eval_row(short_row)), expected);
  }
}

TEST(logexpr, eval_row_reads_each_row_afresh) {
  node tree = lt(col("a"), col("b"));
  // Binding happens once, and every row is then read at positions 0 and 1. 1<2 gives 1, 2<1 gives
  // 0, 3<3 gives 0 and 'a'<'b' gives 1, hence "1001".
  tree->bind_columns([](const std::string& name) {
    return name == "a" ? 0 : name == "b" ? 1 : -1;
  });
  const std::vector<tuple> rows = {
      {value(1), value(2)}, {value(2), value(1)}, {value(3), value(3)}, {value("a"), value("b")}};
  std::string results;
  for (const tuple& row : rows) results += show(tree->eval_row(row));
  EXPECT_EQ(results, "1001");
}

// A leaf that counts how often it is evaluated.
class probe final : public root {
 public:
  // calls_ points to a counter owned by the test. It must outlive the probe and every clone, since
  // clones share it.
  probe(value result, int* calls) : result_(std::move(result)), calls_(calls) {}

  // eval and eval_row count the call and return the same fixed result, ignoring any bindings. Only
  // the count shows whether a connective reached this leaf.
  value eval(const vm&) const override {
    ++*calls_;
    return result_;
  }
  [[nodiscard]] std::unique_ptr<root> clone() const override {
    return std::make_unique<probe>(result_, calls_);
  }
  void print(std::ostream& out) const override { out << "probe"; }
  void dot(std::ostream& out) const override { out << "probe"; }
  // The probe has no columns, so the lookup is ignored.
  void bind_columns(const logexpr::column_lookup&) override {}
  value eval_row(const tuple&) const override {
    ++*calls_;
    return result_;
  }

 private:
  value result_;
  int* calls_;
};

struct short_circuit_case {
  const char* name;
  binop_builder connective;
  value left;
  value right;
  const char* expected;
  // How often the right probe must run: 0 when the left side settles the result alone.
  int right_calls;
};

// Names the case in failure reports.
void PrintTo(const short_circuit_case& c, std::ostream* out) { *out << c.name; }

// For and_skips_right_after_zero, the left gives 0, so AND is 0 and the right never runs. For
// and_evaluates_false_right, the left "x" is true, so the right 0 must be read, giving 0.
const short_circuit_case short_circuit_cases[] = {
    {"and_skips_right_after_zero", and_of, value(0), value(1), "0", 0},
    {"and_skips_right_after_empty_string", and_of, value(""), value(1), "0", 0},
    {"and_skips_right_after_null", and_of, value(), value(1), "0", 0},
    {"and_evaluates_right_after_true", and_of, value(7), value("x"), "1", 1},
    {"and_evaluates_false_right", and_of, value("x"), value(0), "0", 1},
    {"or_skips_right_after_true", or_of, value(-1), value(0), "1", 0},
    {"or_skips_right_after_string", or_of, value("0"), value(0), "1", 0},
    {"or_evaluates_right_after_false", or_of, value(0), value(1), "1", 1},
    {"or_evaluates_false_right", or_of, value(), value(""), "0", 1},
};

class logexpr_short_circuit : public testing::TestWithParam<short_circuit_case> {};

TEST_P(logexpr_short_circuit, by_name_and_by_row) {
  const short_circuit_case& c = GetParam();
  int left_calls = 0, right_calls = 0;
  // The left probe must run exactly once in every case, by name and by row.
  node tree = c.connective(std::make_unique<probe>(c.left, &left_calls),
                           std::make_unique<probe>(c.right, &right_calls));
  EXPECT_EQ(show(tree->eval(vm())), c.expected);
  EXPECT_EQ(left_calls, 1);
  EXPECT_EQ(right_calls, c.right_calls);

  // The counters are reset so eval_row is counted on its own.
  left_calls = right_calls = 0;
  // Every name maps to -1. The probes ignore the binding, but eval_row is still called on a bound
  // tree.
  tree->bind_columns([](const std::string&) { return -1; });
  EXPECT_EQ(show(tree->eval_row(tuple())), c.expected);
  EXPECT_EQ(left_calls, 1);
  EXPECT_EQ(right_calls, c.right_calls);
}

INSTANTIATE_TEST_SUITE_P(logexpr, logexpr_short_circuit, testing::ValuesIn(short_circuit_cases),
                         [](const testing::TestParamInfo<short_circuit_case>& p) {
                           return std::string(p.param.name);
                         });

// Holds every node class tested here: column, integer, string and NULL constants, NOT, the six
// comparisons, AND and OR. With the standard bindings, a is 10 and s differs from the long string,
// so the first AND is 1 and the whole OR is 1.
node every_kind_of_node() {
  return or_of(and_of(eq(col("a"), num(10)), neq(col("s"), str("a long string, past 14 bytes"))),
               or_of(not_of(lt(col("b"), null())),
                     and_of(lte(col("a"), col("b")),
                            or_of(gt(col("b"), col("a")), gte(col("x"), num(-3))))));
}

TEST(logexpr, clone_outlives_the_original) {
  node original = every_kind_of_node();
  node copy = original->clone();
  // The original is destroyed before the copy is printed or evaluated, so the copy must own all
  // its nodes and its string.
  original.reset();
  EXPECT_EQ(printed(*copy),
            "OR(AND(EQ(a,10),NEQ(s,'a long string, past 14 bytes')),"
            "OR(NOT(LT(b,NULL)),AND(LTE(a,b),OR(GT(b,a),GTE(x,-3)))))");
  EXPECT_EQ(show(copy->eval(standard_bindings().names)), "1");
}

TEST(logexpr, clone_keeps_each_node_class) {
  std::vector<node> nodes;
  nodes.push_back(col("a"));
  nodes.push_back(num(1));
  nodes.push_back(not_of(col("a")));
  for (binop_builder make : comparisons) nodes.push_back(make(col("a"), col("b")));
  nodes.push_back(and_of(col("a"), col("b")));
  nodes.push_back(or_of(col("a"), col("b")));
  for (const node& n : nodes) {
    const node copy = n->clone();
    const root& original = *n;
    const root& cloned = *copy;
    // typeid of a polymorphic reference gives the dynamic class, so a clone of another class would
    // differ. The address check rules out returning the same object.
    EXPECT_EQ(typeid(cloned), typeid(original)) << printed(original);
    EXPECT_NE(copy.get(), n.get());
  }
}

// Binding the columns of one copy must not reach into the other: no node is shared.
TEST(logexpr, clone_shares_no_node) {
  node original = and_of(eq(col("a"), num(1)), not_of(col("b")));
  node copy = original->clone();
  original->bind_columns([](const std::string& name) { return name == "a" ? 0 : 1; });
  copy->bind_columns([](const std::string& name) { return name == "a" ? 1 : 0; });
  // original reads a at 0 and b at 1: EQ(1,1) is 1 and NOT(0) is 1, giving 1. copy reads a at 1
  // and b at 0: EQ(0,1) is 0, giving 0. A shared node would make both trees follow the last
  // binding.
  const tuple row = {value(1), value(0)};
  EXPECT_EQ(show(original->eval_row(row)), "1");
  EXPECT_EQ(show(copy->eval_row(row)), "0");
}

struct print_case {
  std::function<node()> tree;
  const char* expected;
};

TEST(logexpr, print_writes_the_condition_syntax) {
  // Strings print between quotes with no escaping, so it's prints as 'it's'. NULL prints as NULL,
  // and negative numbers keep their sign.
  const print_case cases[] = {
      {[] { return col("r.a"); }, "r.a"},
      {[] { return num(-42); }, "-42"},
      {[] { return num(int_min); }, "-2147483648"},
      {[] { return num(7); }, "7"},
      {[] { return str("x y"); }, "'x y'"},
      {[] { return str("it's"); }, "'it's'"},
      {[] { return str(""); }, "''"},
      {[] { return null(); }, "NULL"},
      {[] { return not_of(col("a")); }, "NOT(a)"},
      {[] { return eq(col("a"), num(10)); }, "EQ(a,10)"},
      {[] { return neq(col("a"), str("x")); }, "NEQ(a,'x')"},
      {[] { return lt(num(1), num(2)); }, "LT(1,2)"},
      {[] { return lte(col("a"), col("b")); }, "LTE(a,b)"},
      {[] { return gt(col("a"), col("b")); }, "GT(a,b)"},
      {[] { return gte(col("a"), col("b")); }, "GTE(a,b)"},
      {[] { return and_of(col("a"), col("b")); }, "AND(a,b)"},
      {[] { return or_of(col("a"), col("b")); }, "OR(a,b)"},
      {[] { return and_of(eq(col("a"), num(10)), not_of(lt(col("name"), str("x")))); },
       "AND(EQ(a,10),NOT(LT(name,'x')))"},
  };
  for (const print_case& c : cases) EXPECT_EQ(printed(*c.tree()), c.expected);
}

TEST(logexpr, stream_insertion_writes_print_text_and_chains) {
  std::ostringstream out;
  // operator<< returns the stream, so the insertions chain, and each writes the same text as
  // print.
  out << *eq(col("a"), str("x")) << '|' << *not_of(num(0));
  EXPECT_EQ(out.str(), "EQ(a,'x')|NOT(0)");
}

TEST(logexpr, print_reads_back_through_the_parser) {
  // Each text must parse and print back byte for byte. "EQ(EQ,NOT)" shows that a bare EQ or NOT
  // without a parenthesis is read as a name and printed back as itself.
  const char* const texts[] = {
      "a",
      "r.a",
      "10",
      "0",
      "2147483647",
      "'abc'",
      "''",
      "'x y'",
      "EQ(a,10)",
      "NEQ(a,'x')",
      "LT(a,b)",
      "LTE(a,b)",
      "GT(a,b)",
      "GTE(a,b)",
      "AND(a,b)",
      "OR(a,b)",
      "NOT(a)",
      "AND(EQ(a,10),NOT(LT(name,'x')))",
      "OR(NOT(NOT(a)),EQ(LT(a,b),1))",
      "EQ(EQ,NOT)",
      "EQ(AND(a,b),1)",
      "AND(0,'0')",
      "NOT('')",
      "OR(GTE(r.a,'a b c'),LTE(.x1,0))",
  };
  for (const char* text : texts) {
    // A null result means the text did not parse, and ASSERT stops the test there.
    const node tree = parse_logexpr(text);
    ASSERT_NE(tree, nullptr) << text;
    EXPECT_EQ(printed(*tree), text);
  }
}

}  // namespace
