// The text rules of the DOT writers: which bytes are shown as \xNN, and how a label and a table
// cell escape what Graphviz would read as markup or escapes.
#include "dot/dot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// One row of the table: the bytes handed to both writers and the exact text each must return; the
// name becomes the gtest test name, so it has to be unique and made of letters, digits and
// underscores.
struct text_case {
  const char* name;
  std::string text;
  std::string label;  // as it stands between a label's double quotes
  std::string cell;   // as it stands in a table cell
};

// Read from the rows, a label doubles every backslash and escapes double quotes, while a cell
// keeps both as they are and escapes <, > and every &. A label escapes & only where it starts an
// entity-like run such as &lt; or &#60;, not a bare & or &a b;. Control bytes other than tab, LF
// and CR, and bytes that are not valid UTF-8, become \xNN in a cell and \\xNN in a label. The s
// suffix on the nul row keeps the embedded NUL, which a plain C string would cut off.
std::vector<text_case> text_cases() {
  return {
      {"plain_text_unchanged", "abc 1,2", "abc 1,2", "abc 1,2"},
      {"empty_text", "", "", ""},
      {"backslash_drawn_as_itself", "C:\\new\\lib\\", "C:\\\\new\\\\lib\\\\", "C:\\new\\lib\\"},
      {"quote_escaped_in_label", "a\"b\\\"", "a\\\"b\\\\\\\"", "a\"b\\\""},
      {"markup_in_cell", "<a&b>", "<a&b>", "&lt;a&amp;b&gt;"},
      {"character_reference_in_label", "&lt;&#60;&x1;", "&amp;lt;&amp;#60;&amp;x1;",
       "&amp;lt;&amp;#60;&amp;x1;"},
      {"ampersand_starting_no_reference", "& ;&;&a b;&a", "& ;&;&a b;&a",
       "&amp; ;&amp;;&amp;a b;&amp;a"},
      {"nul_byte", "a\0b"s, "a\\\\x00b", "a\\x00b"},
      {"control_characters_but_tab_lf_cr", "\x01\t\n\r\x1f\x7f", "\\\\x01\t\n\r\\\\x1f\x7f",
       "\\x01\t\n\r\\x1f\x7f"},
      {"valid_utf8_unchanged", "\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf",
       "\xc3\xa9\xe2\x80\xa6\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"},
      {"byte_outside_utf8", "\xff\xfe", "\\\\xff\\\\xfe", "\\xff\\xfe"},
      {"continuation_byte_alone", "a\x80", "a\\\\x80", "a\\x80"},
      {"truncated_sequence", "\xe2\x80", "\\\\xe2\\\\x80", "\\xe2\\x80"},
      {"truncated_sequence_before_text", "\xc3(", "\\\\xc3(", "\\xc3("},
      {"overlong_form", "\xc0\xaf\xe0\x80\xaf", "\\\\xc0\\\\xaf\\\\xe0\\\\x80\\\\xaf",
       "\\xc0\\xaf\\xe0\\x80\\xaf"},
      {"surrogate", "\xed\xa0\x80", "\\\\xed\\\\xa0\\\\x80", "\\xed\\xa0\\x80"},
      {"above_last_code_point", "\xf4\x90\x80\x80", "\\\\xf4\\\\x90\\\\x80\\\\x80",
       "\\xf4\\x90\\x80\\x80"},
      {"non_characters_fffe_ffff", "\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd",
       "\\\\xef\\\\xbf\\\\xbe\\\\xef\\\\xbf\\\\xbf\xef\xbf\xbd",
       "\\xef\\xbf\\xbe\\xef\\xbf\\xbf\xef\xbf\xbd"},
  };
}

// Empty fixture that exists only so TEST_P can take a text_case parameter.
class text_test : public ::testing::TestWithParam<text_case> {};

// EXPECT_EQ rather than ASSERT_EQ, so a failing label still reports the cell result for the same
// row.
TEST_P(text_test, label_and_cell) {
  const text_case& c = GetParam();
  EXPECT_EQ(dot_label_text(c.text), c.label);
  EXPECT_EQ(dot_cell_text(c.text), c.cell);
}

// Names each instance after its row, so a failure report shows the case name instead of an index.
INSTANTIATE_TEST_SUITE_P(cases, text_test, ::testing::ValuesIn(text_cases()),
                         [](const ::testing::TestParamInfo<text_case>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
