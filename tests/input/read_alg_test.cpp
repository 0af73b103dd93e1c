// The relation reader on in-memory streams: schemes, types, rows, every message, and where the
// reading stops.
#include "input/read_alg.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <string>

#include "input/diag.h"
#include "support/captured_diag.h"
#include "support/text_input.h"

namespace {

using test_support::captured_diag;
using test_support::text_input;

// "r(A int, B char(5)) {1,'x'|2,'y'}", an empty row as "()"; "null" for no relation.
std::string describe(alg::root* rel) {
  // A missing relation prints as "null", so a finished or failed read compares as plain text.
  if (rel == nullptr) return "null";
  std::ostringstream out;
  out << rel->name() << '(';
  for (int i = 0; i < rel->col_count(); ++i) {
    // Columns are always joined with ", ", whatever separator the input used. For example, "A
    // int,B char(10)" comes back as "A int, B char(10)".
    out << (i > 0 ? ", " : "") << rel->col_name(i) << ' ' << rel->col_type(i);
  }
  out << ") {";
  // The rewind comes before the first next, so the rows start from the first one. The same row
  // object is reused for each next.
  rel->rewind();
  tuple row;
  for (bool first = true; rel->next(row); first = false) {
    if (!first) out << '|';
    // An empty row would otherwise show nothing between the bars, so it is marked as "()".
    if (row.empty()) out << "()";
    for (std::size_t i = 0; i < row.size(); ++i) out << (i > 0 ? "," : "") << row[i];
  }
  out << '}';
  return out.str();
}

struct read_case {
  const char* name;
  const char* input;
  const char* relation;  // what one read_alg call returns
  // The exact text written to the diagnostics during the one read, one line per message. It is
  // empty when there are none.
  const char* messages;
  const char* rest;  // what is left unread in the input
};

// In these cases, rest shows that a failed block stops at the line that failed and leaves the
// later lines unread. A warning, as in the missing-comma cases, need not end the row. A blank
// before a comma stays in its column entry ("A int , B int"). A type is accepted when it begins
// with int, or when it is char(...) with nothing after the parenthesis.
const read_case read_cases[] = {
    // Schemes and types.
    {"well_formed_block", "r(A int,B char(10))\n1,'x'\n2,'y z'\n\ns(C int)\n3\n",
     "r(A int, B char(10)) {1,'x'|2,'y z'}", "", "s(C int)\n3\n"},
    {"end_of_input", "", "null", "", ""},
    {"last_block_without_final_line_end", "r(A int)\n1", "r(A int) {1}", "", ""},
    {"block_without_rows", "r(A int)\n\nnext\n", "r(A int) {}", "", "next\n"},
    {"scheme_at_end_of_input", "r(A int)", "r(A int) {}", "", ""},
    {"last_column_entry_trimmed", "r(A int, B int)\n", "r(A int, B int) {}", "", ""},
    {"blank_after_middle_comma", "r(A int, B int, C int)\n1\n", "null",
     "read_alg: expected a column name\n", "1\n"},
    {"blank_before_comma_joins_type", "r(A int ,B int)\n", "r(A int , B int) {}", "", ""},
    {"two_blanks_before_type", "r(A  int)\n", "null", "read_alg: type ` int' is unknown\n", ""},
    {"any_separator_character", "r(A:int)\n", "r(A int) {}", "", ""},
    {"types_beginning_with_int", "r(A integer,B int(5))\n", "r(A integer, B int(5)) {}", "", ""},
    {"char_with_anything_inside", "r(A char(),B char(x y))\n", "r(A char(), B char(x y)) {}", "",
     ""},
    {"char_with_text_after", "r(A char(5)x)\n", "null", "read_alg: type `char(5)x' is unknown\n",
     ""},
    {"char_without_parens", "r(A char)\n", "null", "read_alg: type `char' is unknown\n", ""},
    {"missing_type", "r(A)\n", "null", "read_alg: type `' is unknown\n", ""},
    {"blank_before_paren", "r (A int)\n1\n", "null", "read_alg: expected a scheme name(\n", "1\n"},
    {"leading_blank", " r(A int)\n", "null", "read_alg: expected a scheme name(\n", ""},
    {"name_starting_with_digit", "1r(A int)\n", "null", "read_alg: expected a scheme name(\n", ""},
    {"name_without_columns", "r\n", "null", "read_alg: expected a scheme name(\n", ""},
    {"empty_line", "\nr(A int)\n", "null", "read_alg: expected a scheme name(\n", "r(A int)\n"},
    {"text_after_scheme_ignored", "r(A int) more (text\n1\n", "r(A int) {1}", "", ""},
    {"unclosed_single_column_entry", "r(A int\n1\n", "null", "read_alg: expected a column name\n",
     "1\n"},
    {"unclosed_keeps_ended_column_entries", "r(A int,B int\n1\n", "r(A int) {1}", "", ""},
    {"unclosed_nested_paren", "r(A char(5\n", "null", "read_alg: expected a column name\n", ""},
    {"empty_column_list", "r()\n", "null", "read_alg: expected a column name\n", ""},
    {"column_name_before_paren", "r(A(1) int)\n", "null", "read_alg: expected a column name\n", ""},
    {"column_name_with_underscore_first", "r(_A int)\n", "null",
     "read_alg: expected a column name\n", ""},
    {"duplicate_column_names", "r(A int,A int)\n1,2\n", "r(A int, A int) {1,2}", "", ""},
    {"names_with_full_stops", "r.1(a.b int)\n", "r.1(a.b int) {}", "", ""},
    // Rows.
    {"quoted_comma", "r(A int,B char(5))\n1,'a,b'\n", "r(A int, B char(5)) {1,'a,b'}", "", ""},
    {"empty_string", "r(B char(5))\n''\n", "r(B char(5)) {''}", "", ""},
    {"string_with_any_bytes", "r(B char(5))\n' (\xe9;\t) '\n", "r(B char(5)) {' (\xe9;\t) '}", "",
     ""},
    {"leading_zeros", "r(A int)\n007\n0000000000001\n00000000002147483647\n",
     "r(A int) {7|1|2147483647}", "", ""},
    {"values_stored_as_read", "r(A int)\n1,2,'three'\n'x'\n", "r(A int) {1,2,'three'|'x'}", "", ""},
    {"trailing_comma", "r(A int)\n1,2,\n", "r(A int) {1,2}", "", ""},
    {"blank_after_comma_ends_row", "r(A int)\n1, 2\n", "r(A int) {1}", "", ""},
    {"missing_comma_warns_and_goes_on", "r(A int)\n1;2;3\n", "r(A int) {1,2,3}",
     "read_alg: expected ',' after value (pos: 2, char: ';'\n"
     "read_alg: expected ',' after value (pos: 4, char: ';'\n",
     ""},
    {"blank_before_comma_warns", "r(A int)\n1 ,2\n", "r(A int) {1}",
     "read_alg: expected ',' after value (pos: 2, char: ' '\n", ""},
    {"warning_position_is_one_based", "r(A int)\n'ab'x,1\n", "r(A int) {'ab'}",
     "read_alg: expected ',' after value (pos: 5, char: 'x'\n", ""},
    {"quote_after_value", "r(A int)\n1'a'\n", "r(A int) {1}",
     "read_alg: expected ',' after value (pos: 2, char: '''\n", ""},
    {"rows_without_values_do_not_end_the_block", "r(A int)\nabc\n-5\n'abc\n   \n,1\n1\n",
     "r(A int) {()|()|()|()|()|1}", "", ""},
    // An integer beyond the 32-bit range fails the block; the lines after it stay unread.
    {"integer_out_of_range", "r(A int)\n1\n2147483648\n5\n\ns(B int)\n", "null",
     "read_alg: integer `2147483648' is out of range\n", "5\n\ns(B int)\n"},
    {"integer_that_would_wrap_to_zero", "r(A int)\n1,4294967296\n", "null",
     "read_alg: integer `4294967296' is out of range\n", ""},
    {"very_long_integer", "r(A int)\n'x',99999999999999999999\n", "null",
     "read_alg: integer `99999999999999999999' is out of range\n", ""},
};

class read_alg_case : public testing::TestWithParam<read_case> {};

// err is created before the read. Its text afterwards must equal the case's messages, and rest()
// shows how far the single read consumed the input.
TEST_P(read_alg_case, reads_one_block) {
  const read_case& c = GetParam();
  captured_diag err;
  text_input in(c.input);
  const auto rel = in.read();
  EXPECT_EQ(describe(rel.get()), c.relation);
  EXPECT_EQ(err.text(), c.messages);
  EXPECT_EQ(in.rest(), c.rest);
}

// Each test is named after its case. Names in the table must therefore stay unique and use only
// letters, digits and underscores, as googletest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(cases, read_alg_case, testing::ValuesIn(read_cases),
                         [](const testing::TestParamInfo<read_case>& p) { return p.param.name; });

// Every block of input as "relation; relation; ...", ending with the "null" that stops loading.
std::string read_all(const std::string& input, std::string& messages) {
  captured_diag err;
  text_input in(input);
  std::string out;
  // Loops until no relation comes back. That final "null" is appended before the break, and "; "
  // goes only between entries.
  for (;;) {
    const auto rel = in.read();
    out += describe(rel.get());
    if (rel == nullptr) break;
    out += "; ";
  }
  messages = err.text();
  return out;
}

TEST(read_alg, reads_blocks_until_the_end_of_input) {
  std::string messages;
  // Block t has no final line end and block s has no rows. The result is three relations and the
  // closing null, with no messages.
  EXPECT_EQ(read_all("r(A int)\n1\n\ns(B char(1))\n\nt(C int,D int)\n2,3\n4,5", messages),
            "r(A int) {1}; s(B char(1)) {}; t(C int, D int) {2,3|4,5}; null");
  EXPECT_EQ(messages, "");
}

TEST(read_alg, second_empty_line_between_blocks_stops_loading) {
  std::string messages;
  // After the empty line that ends block r, a second empty line stands where the next scheme is
  // expected. The read reports it and returns null, so s is never read.
  EXPECT_EQ(read_all("r(A int)\n1\n\n\ns(B int)\n2\n", messages), "r(A int) {1}; null");
  EXPECT_EQ(messages, "read_alg: expected a scheme name(\n");
}

TEST(read_alg, empty_line_after_the_last_block_gives_one_message) {
  std::string messages;
  // The extra empty line at the end of input is read as a missing scheme: it gives exactly one
  // message and a null, which ends the loop.
  EXPECT_EQ(read_all("r(A int)\n1\n\n\n", messages), "r(A int) {1}; null");
  EXPECT_EQ(messages, "read_alg: expected a scheme name(\n");
}

TEST(read_alg, wide_rows_and_long_strings) {
  std::string row;
  // One line holds the 300 integers 0 through 299, each followed by a comma, then a single quoted
  // string of 70000 bytes (more than 1 << 16): 301 values in all.
  for (int i = 0; i < 300; ++i) row += std::to_string(i) + ",";
  const std::string long_string(70000, 'w');
  row += "'" + long_string + "'";
  text_input in("r(A int)\n" + row + "\n");
  const auto rel = in.read();
  ASSERT_NE(rel, nullptr);
  // rewind must succeed before next gives rows. next then yields the single row and returns false
  // after it.
  ASSERT_TRUE(rel->rewind());
  tuple got;
  ASSERT_TRUE(rel->next(got));
  ASSERT_EQ(got.size(), 301u);
  EXPECT_EQ(got[299].as_int(), 299);
  EXPECT_EQ(got[300].as_string(), long_string);
  EXPECT_FALSE(rel->next(got));
}

}  // namespace
