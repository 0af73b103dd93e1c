// Every operator over small stored relations: rows, order, name and scheme, the result of
// rewind, and the row contract (repeated and early rewinds, clones that read on their own).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/distinct.h"
#include "alg/join.h"
#include "alg/root.h"
#include "alg/unary.h"
#include "test_relations.h"

namespace {

using namespace alg_test;
using namespace std::string_literals;
using plan = std::unique_ptr<alg::root>;

// Four rows in no sorted order with 2,'b' twice, so stored order, sort, distinct and union results
// all differ.
plan r() { return rel("r", {"A int", "B char(5)"}, {{2, "b"}, {1, "a"}, {2, "b"}, {3, "c"}}); }
// Shares the values 1,'a' and 3,'c' with r under other column names, for union and minus.
plan s() { return rel("s", {"C int", "D char(5)"}, {{3, "c"}, {4, "d"}, {1, "a"}}); }
// r's scheme with no rows; operators over it are expected to return false from rewind.
plan empty() { return rel("e", {"A int", "B char(5)"}, {}); }
// One int column, used as the small side of products and unions.
plan ones() { return rel("a", {"A int"}, {{1}, {2}}); }
// Holds 'x' twice so that projection and product keep the repeat.
plan letters() { return rel("b", {"B char(1)"}, {{"x"}, {"y"}, {"x"}}); }
// Rows shorter than the scheme, as the reader stores them.
plan short_rows() { return rel("t", {"A int", "B int", "C int"}, {{1, 2, 3}, {4}, {}}); }
// Two columns named A with swapped values: select's 2 matches only in the second column, project's
// pick yields the first.
plan twins() { return rel("d", {"A int", "A int"}, {{1, 2}, {2, 1}}); }

// Wrappers that build each operator node from owned inputs, so a case reads as a nested
// expression.
plan select(plan input, std::unique_ptr<logexpr::root> condition) {
  return std::make_unique<alg_select>(std::move(input), std::move(condition));
}
plan project(plan input, std::vector<std::string> names) {
  return project_by_names(std::move(input), names);
}
plan rename(plan input, std::string name, std::vector<std::string> names) {
  return std::make_unique<alg_rename>(std::move(input), std::move(name), std::move(names));
}
plan product(plan left, plan right) {
  return std::make_unique<alg_product>(std::move(left), std::move(right));
}
plan union_(plan left, plan right) {
  return std::make_unique<alg_union>(std::move(left), std::move(right));
}
plan minus(plan left, plan right) {
  return std::make_unique<alg_minus>(std::move(left), std::move(right));
}
plan distinct(plan input) { return std::make_unique<alg_distinct>(std::move(input)); }
plan sort(plan input) { return std::make_unique<alg_sort>(std::move(input)); }
// Partners for r's rows by A: two for 2, one for 3, none for 1. The join meets the later one
// of two partners first.
plan partners() {
  // A = 9 has no match in r and r's 1 has no match here, which gives the left join its NULL row
  // and the antijoin its one row.
  return rel("k", {"A int", "E char(1)"}, {{2, "x"}, {3, "z"}, {2, "y"}, {9, "q"}});
}
// An inner join unless a kind is given.
plan join(plan left, plan right, join_kind kind = join_kind::inner) {
  return std::make_unique<alg_join>(std::move(left), std::move(right), kind);
}

// One parameterised case: its name becomes the gtest name, build makes a fresh plan each time, and
// scheme and rows are the expected texts.
struct plan_case {
  const char* name;
  std::function<plan()> build;
  std::string scheme;
  std::string rows;
  bool rewind;  // what rewind() returns
};

const std::string r_scheme = "r(A int, B char(5))";
const std::string r_rows = "2,'b'|1,'a'|2,'b'|3,'c'";

// Rows are written as row texts joined by '|', in the order the plan hands them out; an empty
// string means no rows.
std::vector<plan_case> plan_cases() {
  return {
      // Stored relations.
      {"stored_in_stored_order", r, r_scheme, r_rows, true},
      {"stored_empty", empty, "e(A int, B char(5))", "", false},
      {"stored_short_rows", short_rows, "t(A int, B int, C int)", "1,2,3|4|()", true},

      // Selection.
      {"select", [] { return select(r(), eq(col("A"), lit(2))); }, r_scheme, "2,'b'|2,'b'", true},
      {"select_passing_nothing_still_rewinds_true",
       [] { return select(r(), eq(col("A"), lit(9))); }, r_scheme, "", true},
      {"select_over_empty", [] { return select(empty(), eq(col("A"), lit(2))); },
       "e(A int, B char(5))", "", false},
      {"select_by_truth_of_a_column",
       [] {
         // Truth by column: 0, the empty string and NULL are false, while 5, 'x' and -1 are true.
         return select(rel("u", {"V int"}, {{0}, {5}, {""}, {"x"}, {null}, {-1}}), col("V"));
       },
       "u(V int)", "5|'x'|-1", true},
      {"select_unknown_column_is_null", [] { return select(r(), not_(col("Z"))); }, r_scheme,
       r_rows, true},
      {"select_sees_the_later_of_two_equal_names",
       [] { return select(twins(), eq(col("A"), lit(2))); }, "d(A int, A int)", "1,2", true},
      {"select_above_rename_sees_new_names",
       [] {
         // The condition names Y, which only the rename gives, so the selection is evaluated
         // against the renamed scheme.
         return select(rename(r(), "q", {"X", "Y"}), eq(col("Y"), lit("c")));
       },
       "q(X int, Y char(5))", "3,'c'", true},
      {"select_short_rows_see_null", [] { return select(short_rows(), not_(col("B"))); },
       "t(A int, B int, C int)", "4|()", true},
      {"select_short_rows_compare_null",
       [] { return select(short_rows(), cond<logexpr::op_gt>(col("C"), lit(0))); },
       "t(A int, B int, C int)", "1,2,3", true},

      // Projection.
      {"project_reorders",
       [] {
         // Every row is kept, the duplicate 2,'b' included, with its columns in the order named.
         return project(r(), {"B", "A"});
       },
       "r(B char(5), A int)", "'b',2|'a',1|'b',2|'c',3", true},
      {"project_repeats_a_column",
       [] {
         // Naming a column twice copies its value into both output columns.
         return project(r(), {"A", "A"});
       },
       "r(A int, A int)", "2,2|1,1|2,2|3,3", true},
      {"project_keeps_duplicates", [] { return project(letters(), {"B"}); }, "b(B char(1))",
       "'x'|'y'|'x'", true},
      {"project_takes_the_first_of_two_equal_names", [] { return project(twins(), {"A"}); },
       "d(A int)", "1|2", true},
      {"project_unknown_name_shows_first_column", [] { return project(r(), {"Z"}); }, "r(A int)",
       "2|1|2|3", true},
      {"project_short_rows_yield_null",
       [] {
         // Row {4} has no C, so C is NULL and A is 4; the empty row gives NULL for both.
         return project(short_rows(), {"C", "A"});
       },
       "t(C int, A int)", "3,1|NULL,4|NULL,NULL", true},
      {"project_over_empty", [] { return project(empty(), {"B"}); }, "e(B char(5))", "", false},

      // Renaming.
      {"rename",
       [] {
         // Only the name and column names change; types and rows stay as in r.
         return rename(r(), "q", {"X", "Y"});
       },
       "q(X int, Y char(5))", r_rows, true},
      {"rename_with_extra_names",
       [] {
         // Names beyond the input's column count are dropped, so the scheme keeps two columns.
         return rename(r(), "q", {"X", "Y", "Z"});
       },
       "q(X int, Y char(5))", r_rows, true},
      {"rename_with_fewer_names", [] { return rename(r(), "q", {"X"}); }, "q(X int, B char(5))",
       r_rows, true},
      {"rename_over_empty",
       [] {
         // The new scheme still comes out over no rows, and rewind is false.
         return rename(empty(), "q", {"X", "Y"});
       },
       "q(X int, Y char(5))", "", false},

      // Product.
      {"product_left_major", [] { return product(ones(), letters()); }, "?(A int, B char(1))",
       "1,'x'|1,'y'|1,'x'|2,'x'|2,'y'|2,'x'", true},
      {"product_with_itself", [] { return product(ones(), ones()); }, "?(A int, A int)",
       "1,1|1,2|2,1|2,2", true},
      {"product_nested_on_the_right", [] { return product(ones(), product(ones(), ones())); },
       "?(A int, A int, A int)", "1,1,1|1,1,2|1,2,1|1,2,2|2,1,1|2,1,2|2,2,1|2,2,2", true},
      {"product_empty_left", [] { return product(empty(), s()); },
       "?(A int, B char(5), C int, D char(5))", "", false},
      {"product_empty_right", [] { return product(s(), empty()); },
       "?(C int, D char(5), A int, B char(5))", "", false},
      {"product_left_selects_nothing",
       [] { return product(select(ones(), eq(col("A"), lit(9))), letters()); },
       "?(A int, B char(1))", "", false},
      {"product_right_selects_nothing",
       [] { return product(ones(), select(letters(), eq(col("B"), lit("z")))); },
       "?(A int, B char(1))", "", true},
      {"product_pads_short_left_rows_with_null", [] { return product(short_rows(), ones()); },
       "?(A int, B int, C int, A int)",
       "1,2,3,1|1,2,3,2|4,NULL,NULL,1|4,NULL,NULL,2|NULL,NULL,NULL,1|NULL,NULL,NULL,2", true},
      {"product_keeps_short_right_rows", [] { return product(ones(), short_rows()); },
       "?(A int, A int, B int, C int)", "1,1,2,3|1,4|1|2,1,2,3|2,4|2", true},
      {"product_cuts_long_left_rows",
       [] {
         // The left row 1,9 is longer than w's one-column scheme, so it is cut to 1 before each
         // right row is appended.
         return product(rel("w", {"X int"}, {{1, 9}}), ones());
       },
       "?(X int, A int)", "1,1|1,2", true},

      // Union: both sides sorted and without duplicates, under the left input's scheme.
      {"union", [] { return union_(r(), s()); }, "?(A int, B char(5))", "1,'a'|2,'b'|3,'c'|4,'d'",
       true},
      {"union_with_itself", [] { return union_(r(), r()); }, "?(A int, B char(5))",
       "1,'a'|2,'b'|3,'c'", true},
      {"union_of_empties", [] { return union_(empty(), empty()); }, "?(A int, B char(5))", "",
       false},
      {"union_empty_left", [] { return union_(empty(), s()); }, "?(A int, B char(5))",
       "1,'a'|3,'c'|4,'d'", true},
      {"union_empty_right", [] { return union_(s(), empty()); }, "?(C int, D char(5))",
       "1,'a'|3,'c'|4,'d'", true},
      {"union_of_unions", [] { return union_(union_(r(), s()), r()); }, "?(A int, B char(5))",
       "1,'a'|2,'b'|3,'c'|4,'d'", true},
      {"union_rows_of_different_lengths",
       [] {
         // Under the total order a proper prefix comes first: 1 sorts before 1,5, which sorts
         // before 2. The scheme is the left input's single column.
         return union_(ones(), rel("w", {"X int", "Y int"}, {{2}, {1, 5}}));
       },
       "?(A int)", "1|1,5|2", true},
      {"union_mixed_kinds",
       [] {
         // Sorted NULL first, then integers, then strings. 1 and 'a', present on both sides,
         // appear once, but both NULL rows stay because NULL equals no row.
         return union_(rel("m", {"V int"}, {{"a"}, {1}, {null}}),
                       rel("n", {"W char(1)"}, {{"a"}, {2}, {null}, {1}}));
       },
       "?(V int)", "NULL|NULL|1|2|'a'", true},

      // Difference.
      {"minus", [] { return minus(r(), s()); }, "?(A int, B char(5))", "2,'b'", true},
      {"minus_scheme_of_the_left_input", [] { return minus(s(), r()); }, "?(C int, D char(5))",
       "4,'d'", true},
      {"minus_itself", [] { return minus(r(), r()); }, "?(A int, B char(5))", "", true},
      {"minus_empty_right", [] { return minus(r(), empty()); }, "?(A int, B char(5))",
       "1,'a'|2,'b'|3,'c'", true},
      {"minus_empty_left", [] { return minus(empty(), r()); }, "?(A int, B char(5))", "", true},
      {"minus_of_empties", [] { return minus(empty(), empty()); }, "?(A int, B char(5))", "",
       false},
      {"minus_mixed_kinds",
       [] {
         // The integer 1 is a different kind from the string '1', so it survives while '1' and the
         // integer 2 are removed. '2' stays, and NULL stays because nothing equals it.
         return minus(rel("m", {"V int"}, {{1}, {"1"}, {2}, {"2"}, {null}}),
                      rel("n", {"V int"}, {{"1"}, {2}, {null}}));
       },
       "?(V int)", "NULL|1|'2'", true},
      {"minus_rows_of_different_lengths",
       [] {
         // Only rows of equal length can match: 1 and 2 are removed, but 1,5 is not equal to 1.
         return minus(rel("w", {"X int", "Y int"}, {{1, 5}, {1}, {2}}), ones());
       },
       "?(X int, Y int)", "1,5", true},

      // Sorting and duplicate removal.
      {"distinct",
       [] {
         // Sorted by every column, with the repeated 2,'b' kept once.
         return distinct(rel("r", {"A int", "B char(1)"}, {{2, "b"}, {1, "a"}, {2, "b"}}));
       },
       "r(A int, B char(1))", "1,'a'|2,'b'", true},
      {"distinct_numeric_order_and_prefix_first",
       [] {
         // Integers order by number, not by text (2 before 10), and a row that is a prefix
         // precedes its extensions (1 before 1,2).
         return distinct(rel("p", {"A int", "B int"}, {{10}, {1, 2}, {2}, {1}, {-5, 0}}));
       },
       "p(A int, B int)", "-5,0|1|1,2|2|10", true},
      {"distinct_integer_extremes",
       [] {
         // The extremes land at both ends, showing that comparison does not overflow on INT_MIN
         // and INT_MAX.
         return distinct(rel("i", {"A int"}, {{INT_MAX}, {0}, {INT_MIN}, {-1}, {1}}));
       },
       "i(A int)", "-2147483648|-1|0|1|2147483647", true},
      {"distinct_byte_order",
       [] {
         // Bytes compare unsigned, so the byte written \x80 sorts after every ASCII letter; the
         // empty string comes first and 'ab' appears once.
         return distinct(
             rel("c", {"B char(9)"}, {{"b"}, {"\x80"}, {"B"}, {"ab"}, {"a"}, {""}, {"ab"}}));
       },
       "c(B char(9))", "''|'B'|'a'|'ab'|'b'|'\x80'", true},
      {"distinct_strings_sharing_long_prefixes",
       [] {
         // The s suffix keeps the embedded NUL byte, and "abcdefg" precedes "abcdefg\0" as a
         // prefix. The 22-byte string exceeds the 14-byte inline capacity, so inline and block
         // strings meet in one comparison; \xff at index 7 sorts after 'i'.
         return distinct(rel("c", {"B char(9)"},
                             {{"abcdefgi"},
                              {"abcdefgh"},
                              {"abcdefg\0"s},
                              {"abcdefg"},
                              {"abcdefgh"},
                              {"abcdefgh and then more"},
                              {"abcdefg\xff"}}));
       },
       "c(B char(9))",
       "'abcdefg'|'abcdefg\0'|'abcdefgh'|'abcdefgh and then more'|'abcdefgi'|'abcdefg\xff'"s, true},
      {"distinct_mixed_kinds_null_first_and_never_equal",
       [] {
         // Both NULL rows are kept and come first, 2 appears once, and the string '10' follows all
         // integers.
         return distinct(
             rel("m", {"V int"}, {{"b"}, {2}, {null}, {10}, {"a"}, {2}, {null}, {-3}, {"10"}}));
       },
       "m(V int)", "NULL|NULL|-3|2|10|'10'|'a'|'b'", true},
      {"distinct_rows_holding_null_are_all_kept",
       [] {
         // Any row holding NULL equals no other row, so NULL,1 and 2,NULL each appear twice while
         // 2,1 is not repeated.
         return distinct(
             rel("m", {"A int", "B int"}, {{2, null}, {null, 1}, {2, null}, {null, 1}, {2, 1}}));
       },
       "m(A int, B int)", "NULL,1|NULL,1|2,NULL|2,NULL|2,1", true},
      {"distinct_over_empty", [] { return distinct(empty()); }, "e(A int, B char(5))", "", false},
      {"distinct_over_select_passing_nothing",
       [] { return distinct(select(r(), eq(col("A"), lit(9)))); }, r_scheme, "", false},
      {"distinct_keeps_name_and_scheme", [] { return distinct(select(r(), eq(col("A"), lit(2)))); },
       r_scheme, "2,'b'", true},
      {"distinct_over_a_sorted_selection",
       [] { return distinct(select(distinct(r()), cond<logexpr::op_gt>(col("A"), lit(1)))); },
       r_scheme, "2,'b'|3,'c'", true},
      {"distinct_over_rename_of_distinct",
       [] {
         // A distinct over input that is already sorted and unique still yields each row once,
         // under the renamed scheme.
         return distinct(rename(distinct(r()), "q", {"X", "Y"}));
       },
       "q(X int, Y char(5))", "1,'a'|2,'b'|3,'c'", true},
      {"distinct_over_projection", [] { return distinct(project(distinct(r()), {"B"})); },
       "r(B char(5))", "'a'|'b'|'c'", true},
      {"distinct_over_product", [] { return distinct(product(letters(), letters())); },
       "?(B char(1), B char(1))", "'x','x'|'x','y'|'y','x'|'y','y'", true},
      // Joins read in row order by the sort above them.
      {"sort_over_join_keeps_each_pair", [] { return sort(join(r(), partners())); },
       "?(A int, B char(5), E char(1))", "2,'b','x'|2,'b','x'|2,'b','y'|2,'b','y'|3,'c','z'", true},
      {"distinct_over_join", [] { return distinct(join(r(), partners())); },
       "?(A int, B char(5), E char(1))", "2,'b','x'|2,'b','y'|3,'c','z'", true},
      {"distinct_over_left_join", [] { return distinct(join(r(), partners(), join_kind::left)); },
       "?(A int, B char(5), E char(1))", "1,'a',NULL|2,'b','x'|2,'b','y'|3,'c','z'", true},
      {"distinct_over_join_on_a_condition",
       [] {
         // Renaming partners' A to K keeps both columns in the result; matching K = A pairs 2 with
         // x and y and 3 with z, while 1 and 9 find nothing.
         return distinct(std::make_unique<alg_join>(r(), rename(partners(), "k", {"K", "E"}),
                                                    eq(col("K"), col("A"))));
       },
       "?(A int, B char(5), K int, E char(1))", "2,'b',2,'x'|2,'b',2,'y'|3,'c',3,'z'", true},
      {"sort_over_semijoin_keeps_duplicates",
       [] { return sort(join(r(), partners(), join_kind::semi)); }, "?(A int, B char(5))",
       "2,'b'|2,'b'|3,'c'", true},
      {"distinct_over_antijoin", [] { return distinct(join(r(), partners(), join_kind::anti)); },
       "?(A int, B char(5))", "1,'a'", true},
      {"distinct_over_join_of_a_sorted_input",
       [] { return distinct(join(union_(r(), r()), partners())); },
       "?(A int, B char(5), E char(1))", "2,'b','x'|2,'b','y'|3,'c','z'", true},
      {"sort_keeps_duplicates", [] { return std::make_unique<alg_sort>(r()); }, r_scheme,
       "1,'a'|2,'b'|2,'b'|3,'c'", true},
      {"sort_over_empty", [] { return std::make_unique<alg_sort>(empty()); }, "e(A int, B char(5))",
       "", false},
      {"unique_drops_only_repeats_of_the_row_before",
       [] {
         // Only a row equal to the one just before it is dropped: the second 1 goes but the later
         // 1 stays, both NULLs stay since NULL equals nothing, and 'x' is kept once.
         return std::make_unique<alg_unique>(
             rel("u", {"A int"}, {{1}, {1}, {2}, {1}, {null}, {null}, {"x"}, {"x"}}));
       },
       "u(A int)", "1|2|1|NULL|NULL|'x'", true},
      {"unique_over_empty", [] { return std::make_unique<alg_unique>(empty()); },
       "e(A int, B char(5))", "", false},
  };
}

// Each test below runs once per entry of plan_cases.
class plan_test : public testing::TestWithParam<plan_case> {};

TEST_P(plan_test, rows_scheme_and_rewind) {
  const plan_case& c = GetParam();
  const plan p = c.build();
  EXPECT_EQ(scheme(*p), c.scheme);
  EXPECT_EQ(rows(*p), c.rows);
  EXPECT_EQ(p->rewind(), c.rewind);
}

// next is called twice without checking its result, so cases with fewer than two rows also read
// past their end before the full rows are expected again.
TEST_P(plan_test, rewind_in_the_middle_restarts) {
  const plan_case& c = GetParam();
  const plan p = c.build();
  tuple row;
  p->rewind();
  p->next(row);
  p->next(row);
  EXPECT_EQ(one_pass(*p), c.rows);
}

// The clone is taken after the original has read a row, and must still yield every row from the
// start.
TEST_P(plan_test, clones_read_independently) {
  const plan_case& c = GetParam();
  plan original = c.build();
  tuple row;
  original->rewind();
  original->next(row);
  const plan copy = original->clone();  // starts afresh, whatever the original has read
  EXPECT_EQ(scheme(*copy), c.scheme);
  EXPECT_EQ(one_pass(*copy), c.rows);

  // Reading both in turns: neither moves the other.
  std::string a;
  std::string b;
  original->rewind();
  copy->rewind();
  // Each flag turns off once its side's next returns false; the assignment inside the condition
  // stops calling next on that side, and the loop ends when both are done.
  for (bool more_a = true, more_b = true; more_a || more_b;) {
    if (more_a && (more_a = original->next(row))) a += (a.empty() ? "" : "|") + row_text(row);
    if (more_b && (more_b = copy->next(row))) b += (b.empty() ? "" : "|") + row_text(row);
  }
  EXPECT_EQ(a, c.rows);
  EXPECT_EQ(b, c.rows);

  // After the original is destroyed the copy still reads every row, so the clone does not depend
  // on the original's inputs.
  original.reset();
  EXPECT_EQ(rows(*copy), c.rows);
}

// The case name is used as the test name, so names must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(cases, plan_test, testing::ValuesIn(plan_cases()),
                         [](const testing::TestParamInfo<plan_case>& p) { return p.param.name; });

// Passes everything through and counts the rewinds it sees.
class counting final : public alg::proxy {
 public:
  // rewinds points to a counter owned by the test; every clone shares it.
  counting(plan input, int* rewinds) : proxy(std::move(input)), rewinds_(rewinds) {}
  [[nodiscard]] plan clone() const override {
    return std::make_unique<counting>(input_->clone(), rewinds_);
  }
  bool rewind() override {
    // Counts first, then rewinds the wrapped input and returns its result unchanged.
    ++*rewinds_;
    return proxy::rewind();
  }
  void dot(std::ostream&) const override {}

 private:
  int* rewinds_;
};

// Two full reads with only one rewind of the input show that distinct keeps its rows after the
// first pass.
TEST(distinct, reads_its_input_once) {
  int rewinds = 0;
  const plan p = distinct(std::make_unique<counting>(r(), &rewinds));
  EXPECT_EQ(rows(*p), "1,'a'|2,'b'|3,'c'");
  EXPECT_EQ(rows(*p), "1,'a'|2,'b'|3,'c'");
  EXPECT_EQ(rewinds, 1);
}

// The clone's own counting input adds a second rewind when the clone is read, bringing the shared
// count to 2.
TEST(distinct, clone_reads_its_own_copy_of_the_input) {
  int rewinds = 0;
  const plan p = distinct(std::make_unique<counting>(r(), &rewinds));
  EXPECT_EQ(rows(*p), "1,'a'|2,'b'|3,'c'");
  const plan copy = p->clone();
  EXPECT_EQ(rows(*copy), "1,'a'|2,'b'|3,'c'");
  EXPECT_EQ(rewinds, 2);
}

// Promises sorted rows, whatever its input yields.
class claims_sorted final : public alg::proxy {
 public:
  explicit claims_sorted(plan input) : proxy(std::move(input)) {}
  [[nodiscard]] plan clone() const override {
    return std::make_unique<claims_sorted>(input_->clone());
  }
  void dot(std::ostream&) const override {}
  // Claims sorted order without checking it, to see whether the operator above trusts the claim or
  // checks it.
  bool is_sorted() const override { return true; }
};

// The sort below really delivers sorted rows, and distinct over the claim still gives each row
// once, in order.
TEST(is_sorted, a_kept_promise_lets_the_rows_pass_unsorted_again) {
  const plan p = distinct(std::make_unique<claims_sorted>(std::make_unique<alg_sort>(r())));
  EXPECT_EQ(rows(*p), "1,'a'|2,'b'|3,'c'");
}

// r's rows arrive unsorted despite the claim, and the program must stop with this message naming
// r.
TEST(IsSortedDeathTest, a_broken_promise_stops_the_program_instead_of_a_wrong_result) {
  EXPECT_DEATH(
      {
        const plan p = distinct(std::make_unique<claims_sorted>(r()));
        rows(*p);
      },
      "unique: `r' promised sorted rows and broke the promise");
  // Union checks its left input's claim in the same way, and the message names s.
  EXPECT_DEATH(
      {
        const plan p = union_(std::make_unique<claims_sorted>(s()), r());
        rows(*p);
      },
      "unique: `s' promised sorted rows and broke the promise");
}

}  // namespace
