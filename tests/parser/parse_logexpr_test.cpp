// The condition parser: the forms it accepts, every message it writes and their order, and how
// it deals with deep and with long texts.
#include "parser/parse_logexpr.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "input/diag.h"
#include "support/captured_diag.h"

namespace {

using test_support::captured_diag;

// The printed tree (or "null") on the first line, then the messages.
std::string outcome(std::string_view text) {
  // The capture is created before the parse so that every line parse_logexpr writes while it lives
  // comes back through diag.text() below.
  captured_diag diag;
  // A null result means the parse failed; it is checked against nullptr, and a failed parse may
  // still leave several messages behind.
  const auto tree = parse_logexpr(text);
  std::ostringstream out;
  if (tree != nullptr) {
    tree->print(out);
  } else {
    out << "null";
  }
  // The tree or "null" always comes first, then a line feed, then the messages as written, each
  // ending in its own line feed. For example, "NOT()" gives "null\nparser: unexpected
  // token\nparse_logexpr: NOT parameter is not valid\n", and a clean parse of "a" gives just
  // "a\n".
  return out.str() + "\n" + diag.text();
}

// One table row, shared by the accepted and the rejected cases; the single parameterized test
// compares outcome(text) against expected(case).
struct parse_case {
  const char* name;
  std::string_view text;
  const char* tree;      // nullptr: the parse fails
  const char* messages;  // every line the parse writes, in order
};

// Names the case in failure reports.
void PrintTo(const parse_case& c, std::ostream* out) { *out << c.name; }

// Builds the same shape that outcome() returns. For example, {"number_with_leading_zeros", "007",
// "7", ""} becomes "7\n", because an accepted case writes no messages.
std::string expected(const parse_case& c) {
  return std::string(c.tree != nullptr ? c.tree : "null") + "\n" + c.messages;
}

// The tree column is the printed form, not the input. Leading zeros are dropped, blanks around a
// last or only item are trimmed, and text after a complete first token is ignored. So "a b" prints
// "a", "12ab" prints "12", and a keyword followed by a blank is read as a column name.
const parse_case accepted_cases[] = {
    {"name_is_a_column", "a", "a", ""},
    {"name_with_full_stops", "r.a", "r.a", ""},
    {"name_starting_with_full_stop", ".5x", ".5x", ""},
    {"number", "10", "10", ""},
    {"number_with_leading_zeros", "007", "7", ""},
    {"largest_integer", "2147483647", "2147483647", ""},
    {"largest_integer_behind_zeros", "00002147483647", "2147483647", ""},
    {"string", "'abc'", "'abc'", ""},
    {"empty_string", "''", "''", ""},
    {"string_holding_comma_and_parenthesis", "'x,(y'", "'x,(y'", ""},
    {"text_after_a_name_is_ignored", "a b", "a", ""},
    {"text_after_a_number_is_ignored", "12ab", "12", ""},
    {"text_after_a_string_is_ignored", "'a b' c", "'a b'", ""},
    {"underscore_ends_a_name", "my_col", "my", ""},
    {"keyword_before_a_blank_is_a_column", "EQ (a,1)", "EQ", ""},
    {"keyword_alone_is_a_column", "NOT", "NOT", ""},
    {"keywords_as_column_names", "EQ(EQ,NOT)", "EQ(EQ,NOT)", ""},
    {"every_keyword",
     "OR(AND(EQ(a,1),NEQ(b,'x')),NOT(AND(LT(a,b),OR(LTE(a,b),AND(GT(a,b),GTE(a,b))))))",
     "OR(AND(EQ(a,1),NEQ(b,'x')),NOT(AND(LT(a,b),OR(LTE(a,b),AND(GT(a,b),GTE(a,b))))))", ""},
    {"first_parameter_is_the_left_operand", "LT(1,a)", "LT(1,a)", ""},
    {"last_item_is_trimmed", "AND(EQ(a,1), EQ(b,2))", "AND(EQ(a,1),EQ(b,2))", ""},
    {"blanks_around_last_item", "EQ(a,  1  )", "EQ(a,1)", ""},
    {"blank_after_a_name_item", "EQ(a ,1)", "EQ(a,1)", ""},
    {"only_item_of_not_is_trimmed", "NOT( a )", "NOT(a)", ""},
    {"connective_as_comparison_operand", "EQ(AND(a,b),1)", "EQ(AND(a,b),1)", ""},
    {"constant_as_connective_operand", "AND(a,1)", "AND(a,1)", ""},
    {"lower_case_keyword_before_blank", "eq (a,1)", "eq", ""},
};

// The messages start at the innermost fault and add one line for each enclosing call, going
// outwards. A parameter count is checked before any parameter is parsed, so "EQ(-1,-2,-3)" reports
// only the count. Commas still split items inside quotes, which is why "EQ(name,'x,y')" fails on
// its count. Within a list, parsing stops at the first failing parameter.
const parse_case rejected_cases[] = {
    {"empty_text", "", nullptr, "parser: unexpected token\n"},
    {"leading_blank", " a", nullptr, "parser: unexpected token\n"},
    {"minus_sign", "-1", nullptr, "parser: unexpected token\n"},
    {"unterminated_string", "'abc", nullptr, "parser: unexpected token\n"},
    {"parenthesis", "(a)", nullptr, "parser: unexpected token\n"},
    {"underscore", "_a", nullptr, "parser: unexpected token\n"},
    {"closing_parenthesis", ")", nullptr, "parser: unexpected token\n"},
    {"lower_case_keyword", "eq(a,1)", nullptr, "parser: unknown function `eq'\n"},
    {"unknown_function_without_parameters", "f()", nullptr, "parser: unknown function `f'\n"},
    {"unknown_function_before_parameter_count", "FOO(a,b,c)", nullptr,
     "parser: unknown function `FOO'\n"},
    {"text_after_call", "EQ(a,1)x", nullptr, "parser: after `EQ(a,1)' unexpected `x'\n"},
    {"blank_after_call", "EQ(a,1) ", nullptr, "parser: after `EQ(a,1)' unexpected ` '\n"},
    {"parenthesis_after_call", "NOT(a))", nullptr, "parser: after `NOT(a)' unexpected `)'\n"},
    {"text_after_call_before_keyword", "FOO(a)x", nullptr,
     "parser: after `FOO(a)' unexpected `x'\n"},
    {"one_parameter_of_two", "EQ(a)", nullptr, "parser: EQ needs 2 parameters\n"},
    {"three_parameters_of_two", "EQ(a,1,2)", nullptr, "parser: EQ needs 2 parameters\n"},
    {"one_empty_parameter_of_two", "EQ()", nullptr, "parser: EQ needs 2 parameters\n"},
    {"unclosed_list_loses_last_item", "EQ(a,1", nullptr, "parser: EQ needs 2 parameters\n"},
    {"comma_in_string_splits", "EQ(name,'x,y')", nullptr, "parser: EQ needs 2 parameters\n"},
    {"and_parameter_count", "AND(a)", nullptr, "parser: AND needs 2 parameters\n"},
    {"or_parameter_count", "OR(a,b,c)", nullptr, "parser: OR needs 2 parameters\n"},
    {"gte_parameter_count", "GTE()", nullptr, "parser: GTE needs 2 parameters\n"},
    {"parameter_count_before_parameters", "EQ(-1,-2,-3)", nullptr,
     "parser: EQ needs 2 parameters\n"},
    {"two_parameters_of_one", "NOT(a,b)", nullptr, "parser: NOT needs 1 parameter\n"},
    {"unclosed_not_has_no_parameter", "NOT(", nullptr, "parser: NOT needs 1 parameter\n"},
    {"empty_not_parameter", "NOT()", nullptr,
     "parser: unexpected token\n"
     "parse_logexpr: NOT parameter is not valid\n"},
    {"blank_not_parameter", "NOT(  )", nullptr,
     "parser: unexpected token\n"
     "parse_logexpr: NOT parameter is not valid\n"},
    {"first_parameter_fails_first", "EQ(-1,-2)", nullptr,
     "parser: unexpected token\n"
     "parser: EQ parameter #1 `-1' is not valid\n"},
    {"empty_second_parameter", "EQ(a,)", nullptr,
     "parser: unexpected token\n"
     "parser: EQ parameter #2 `' is not valid\n"},
    {"blank_last_item_is_kept", "OR(a,  )", nullptr,
     "parser: unexpected token\n"
     "parser: OR parameter #2 `  ' is not valid\n"},
    {"blank_after_parenthesis", "AND( EQ(a,1),EQ(b,2))", nullptr,
     "parser: unexpected token\n"
     "parser: AND parameter #1 ` EQ(a,1)' is not valid\n"},
    {"blank_before_comma", "AND(EQ(a,1) ,EQ(b,2))", nullptr,
     "parser: after `EQ(a,1)' unexpected ` '\n"
     "parser: AND parameter #1 `EQ(a,1) ' is not valid\n"},
    {"one_line_per_enclosing_call", "NOT(EQ(a,FOO(1)))", nullptr,
     "parser: unknown function `FOO'\n"
     "parser: EQ parameter #2 `FOO(1)' is not valid\n"
     "parse_logexpr: NOT parameter is not valid\n"},
    {"nested_empty_not", "NOT(NOT(NOT()))", nullptr,
     "parser: unexpected token\n"
     "parse_logexpr: NOT parameter is not valid\n"
     "parse_logexpr: NOT parameter is not valid\n"
     "parse_logexpr: NOT parameter is not valid\n"},
    {"second_parameter_not_read_after_first_fails", "OR(FOO(1),BAR(2))", nullptr,
     "parser: unknown function `FOO'\n"
     "parser: OR parameter #1 `FOO(1)' is not valid\n"},
    {"second_parameter_fails_after_first_parsed", "GTE(AND(a,b),LT(a))", nullptr,
     "parser: LT needs 2 parameters\n"
     "parser: GTE parameter #2 `LT(a)' is not valid\n"},
    {"integer_out_of_range", "2147483648", nullptr,
     "parser: integer `2147483648' is out of range\n"},
    {"integer_far_out_of_range", "99999999999999999999", nullptr,
     "parser: integer `99999999999999999999' is out of range\n"},
    {"integer_out_of_range_quoted_as_written", "02147483648x", nullptr,
     "parser: integer `02147483648' is out of range\n"},
    {"integer_out_of_range_as_second_parameter", "EQ(a,2147483648)", nullptr,
     "parser: integer `2147483648' is out of range\n"
     "parser: EQ parameter #2 `2147483648' is not valid\n"},
    {"integer_out_of_range_in_not", "NOT(4294967296)", nullptr,
     "parser: integer `4294967296' is out of range\n"
     "parse_logexpr: NOT parameter is not valid\n"},
    {"integer_out_of_range_two_levels_down", "AND(NOT(2147483648),1)", nullptr,
     "parser: integer `2147483648' is out of range\n"
     "parse_logexpr: NOT parameter is not valid\n"
     "parser: AND parameter #1 `NOT(2147483648)' is not valid\n"},
};

// Both instantiations below feed this one fixture, so every row runs through the same outcome
// check.
class parse_logexpr_test : public testing::TestWithParam<parse_case> {};

TEST_P(parse_logexpr_test, outcome) {
  const parse_case& c = GetParam();
  EXPECT_EQ(outcome(c.text), expected(c)) << "text: " << c.text;
}

// GoogleTest uses this as the test name, so each case name must be a valid identifier and must be
// unique within its table.
std::string case_name(const testing::TestParamInfo<parse_case>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(accepted, parse_logexpr_test, testing::ValuesIn(accepted_cases),
                         case_name);
INSTANTIATE_TEST_SUITE_P(rejected, parse_logexpr_test, testing::ValuesIn(rejected_cases),
                         case_name);

// Reserving first means a long result, such as the megabyte string built below, is allocated only
// once. For example, repeat("NOT(", 3) gives "NOT(NOT(NOT(".
std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// For example, nested_not(2, "a") gives "NOT(NOT(a))". The closing parentheses always match the
// opening ones.
std::string nested_not(std::size_t levels, std::string_view inner) {
  return repeat("NOT(", levels) + std::string(inner) + repeat(")", levels);
}

// Far past the limit, the parse must stop with one message rather than adding one line for each of
// 100000 levels.
TEST(parse_logexpr_nesting, far_too_deep_gives_one_line) {
  EXPECT_EQ(outcome(nested_not(100000, "a")), "null\nparser: nesting too deep\n");
}

// Even without any closing parentheses, the depth check is what reports the failure, not a count
// or token error.
TEST(parse_logexpr_nesting, far_too_deep_and_unclosed_gives_one_line) {
  EXPECT_EQ(outcome(repeat("NOT(", 100000) + "a"), "null\nparser: nesting too deep\n");
}

// Adding a single level to max_nesting() is already enough to be refused, so the check is exact at
// the boundary.
TEST(parse_logexpr_nesting, one_level_past_the_limit_is_refused) {
  EXPECT_EQ(outcome(nested_not(max_nesting() + 1, "a")), "null\nparser: nesting too deep\n");
}

TEST(parse_logexpr_nesting, thousand_levels_parse) {
  const std::string text = nested_not(1000, "a");
  // The input has no blanks or leading zeros, so the printed tree equals the input, and no
  // messages follow.
  EXPECT_EQ(outcome(text), text + "\n");
}

// Within the limit a fault deep inside still gets one line for each enclosing call.
TEST(parse_logexpr_nesting, fault_at_thousand_levels_reports_every_level) {
  // The empty innermost item makes the innermost NOT() fail with "unexpected token". After that,
  // each of the 1000 NOT levels, the innermost included, adds its own line.
  const std::string text = nested_not(1000, "");
  EXPECT_EQ(outcome(text), "null\nparser: unexpected token\n" +
                               repeat("parse_logexpr: NOT parameter is not valid\n", 1000));
}

TEST(parse_logexpr_long_text, or_chain_over_a_megabyte_string) {
  // There are 900 nested ORs, and the quoted string holds 4 times 2^18, that is 1,048,576 bytes.
  // This tests length rather than depth, and the depth stays within the range the thousand-level
  // case shows to parse.
  const std::string text =
      repeat("OR(a,", 900) + "'" + repeat("xyz ", 1 << 18) + "'" + repeat(")", 900);
  const std::string result = outcome(text);
  // EXPECT_TRUE with a substring is used instead of EXPECT_EQ, so that a failure prints only 200
  // bytes and not two copies of a megabyte string.
  EXPECT_TRUE(result == text + "\n")
      << "parse of the long chain differs; first 200 bytes: " << result.substr(0, 200);
}

}  // namespace
