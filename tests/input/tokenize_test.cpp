// The token scanner: trim, every token kind, list splitting, and that an index of the
// parentheses never changes a result.
#include "input/tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(trim, cases) {
  struct trim_case {
    std::string_view text;
    std::string_view trimmed;
  };
  const trim_case cases[] = {
      {"  a b  ", "a b"},
      {" a", "a"},
      {"a ", "a"},
      {"a", "a"},
      {"   ", "   "},  // blanks only: left as it is
      {" ", " "},
      {"", ""},
      {"\ta\t", "\ta\t"},  // only the space character is a blank
      {" \t a \n ", "\t a \n"},
  };
  for (const trim_case& c : cases) {
    std::string_view text = c.text;
    // trim narrows the view it is given and returns a reference to that same view, which is
    // checked by address. The characters behind the view are left unchanged.
    std::string_view& result = trim(text);
    EXPECT_EQ(&result, &text);
    EXPECT_EQ(text, c.trimmed) << "'" << c.text << "'";
  }
}

// Names every token_kind. "?" is returned only for a value outside the enum.
const char* kind_name(token_kind kind) {
  switch (kind) {
    case tok_end:
      return "end";
    case tok_other:
      return "other";
    case tok_name:
      return "name";
    case tok_number:
      return "number";
    case tok_string:
      return "string";
    case tok_call:
      return "call";
    case tok_list:
      return "list";
  }
  return "?";
}

// One scan as "kind 'token' @pos <item><item>". token and items start as "~", so a result that
// leaves them alone shows "~".
std::string scan(std::string_view text, std::size_t pos, const paren_index* parens) {
  // tokenize moves pos past what it scanned and, for a list, replaces items entirely. token keeps
  // "~" wherever the kind sets none. For example, "abc(x)" gives a call at @3, stopped on the "("
  // so the next scan reads the list. A lone "(" gives a list with no items at all, because items
  // was emptied.
  std::string_view token = "~";
  std::vector<std::string_view> items = {"~"};
  const token_kind kind = tokenize(text, pos, token, items, parens);
  std::string out =
      std::string(kind_name(kind)) + " '" + std::string(token) + "' @" + std::to_string(pos) + " ";
  for (const std::string_view item : items) out += "<" + std::string(item) + ">";
  return out;
}

struct token_case {
  const char* name;
  std::string_view text;
  std::size_t pos;
  std::string expected;
};

// "other" at @0 means nothing was consumed, so a caller must check the kind before scanning on. An
// unclosed list keeps only the items ended by a comma at the outer level. Quotes hide neither
// parentheses nor commas: in "('(',b)" the quoted "(" opens a level that never closes, so no item
// survives.
const token_case token_cases[] = {
    {"call_stays_on_paren", "abc(x)", 0, "call 'abc' @3 <~>"},
    {"name_with_full_stop_and_digit", "a.b1 c", 0, "name 'a.b1' @4 <~>"},
    {"name_starting_with_full_stop", ".5x", 0, "name '.5x' @3 <~>"},
    {"name_ends_at_underscore", "A_b", 0, "name 'A' @1 <~>"},
    {"name_mid_text", "x, yz", 3, "name 'yz' @5 <~>"},
    {"call_at_end", "f(", 0, "call 'f' @1 <~>"},
    {"name_then_blank_paren", "f (x)", 0, "name 'f' @1 <~>"},
    {"number_stops_at_letter", "12ab", 0, "number '12' @2 <~>"},
    {"number_with_leading_zeros", "007,", 0, "number '007' @3 <~>"},
    {"string", "'it' x", 0, "string 'it' @4 <~>"},
    {"empty_string", "''", 0, "string '' @2 <~>"},
    {"string_keeps_commas_and_parens", "'a,(b'", 0, "string 'a,(b' @6 <~>"},
    {"unterminated_string", "'abc", 0, "other 'abc' @4 <~>"},
    {"underscore", "_x", 0, "other '~' @0 <~>"},
    {"minus_sign", "-5", 0, "other '~' @0 <~>"},
    {"leading_blank", " a", 0, "other '~' @0 <~>"},
    {"closing_paren", ")", 0, "other '~' @0 <~>"},
    {"comma", ",a", 0, "other '~' @0 <~>"},
    {"high_byte_is_no_letter", "\xe9t\xe9", 0, "other '~' @0 <~>"},
    {"empty_text", "", 0, "end '~' @0 <~>"},
    {"at_end", "abc", 3, "end '~' @3 <~>"},
    {"past_end", "abc", 7, "end '~' @7 <~>"},
    {"nested_list_is_one_item", "(a,(b,c),d)", 0, "list '~' @11 <a><(b,c)><d>"},
    {"blank_after_comma_kept_but_last_trimmed", "(a, b)", 0, "list '~' @6 <a><b>"},
    {"only_last_item_trimmed", "( a , b )", 0, "list '~' @9 < a ><b>"},
    {"blank_before_comma_kept", "(a ,b)", 0, "list '~' @6 <a ><b>"},
    {"empty_list_has_one_empty_item", "()", 0, "list '~' @2 <>"},
    {"blank_list_keeps_its_blank", "( )", 0, "list '~' @3 < >"},
    {"empty_items", "(,)", 0, "list '~' @3 <><>"},
    {"trailing_comma", "(a,)", 0, "list '~' @4 <a><>"},
    {"unclosed_loses_last_item", "(a,b", 0, "list '~' @4 <a>"},
    {"unclosed_nested_loses_everything_after", "(a,(b,c", 0, "list '~' @7 <a>"},
    {"lone_paren", "(", 0, "list '~' @1 "},
    {"stops_after_matching_paren", "(a)x,y", 0, "list '~' @3 <a>"},
    {"list_mid_text", "f(a,g(b))", 1, "list '~' @9 <a><g(b)>"},
    {"deeply_nested_item", "(a,(b,(c,d)),e)", 0, "list '~' @15 <a><(b,(c,d))><e>"},
    {"quotes_do_not_hide_parens", "('(',b)", 0, "list '~' @7 "},
    {"quotes_do_not_hide_commas", "('a,b')", 0, "list '~' @7 <'a><b'>"},
    {"unclosed_with_closed_nested", "((a)", 0, "list '~' @4 "},
};

class tokenize_case : public testing::TestWithParam<token_case> {};

// Each case runs twice, once with no index and once with an index of its own text. Both runs must
// give the expected string.
TEST_P(tokenize_case, without_and_with_paren_index) {
  const token_case& c = GetParam();
  const paren_index parens(c.text);
  EXPECT_EQ(scan(c.text, c.pos, nullptr), c.expected);
  EXPECT_EQ(scan(c.text, c.pos, &parens), c.expected);
}

INSTANTIATE_TEST_SUITE_P(cases, tokenize_case, testing::ValuesIn(token_cases),
                         [](const testing::TestParamInfo<token_case>& p) { return p.param.name; });

// Results are views into text, not copies. The call's token starts at text[0], items[0] at offset
// 2 ("ab") and items[1] at offset 6, because " cd " is trimmed to "cd". The call leaves pos on the
// "(", so the second scan reads the list.
TEST(tokenize, list_items_and_token_view_the_text) {
  const std::string text = "f(ab, cd )";
  std::size_t pos = 0;
  std::string_view token;
  std::vector<std::string_view> items;
  ASSERT_EQ(tokenize(text, pos, token, items), tok_call);
  EXPECT_EQ(token.data(), text.data());
  ASSERT_EQ(tokenize(text, pos, token, items), tok_list);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].data(), text.data() + 2);
  EXPECT_EQ(items[1].data(), text.data() + 6);  // trimmed: starts at "cd"
}

TEST(tokenize, scans_a_query_token_by_token) {
  const std::string_view text = "select(r,EQ(a,'x'))";
  std::size_t pos = 0;
  std::string_view token;
  std::vector<std::string_view> items;
  std::string seen;
  // Only the outer level is scanned. The item "EQ(a,'x')" is not scanned again, and the list
  // consumes the rest of the text, so the next scan gives tok_end.
  for (token_kind kind; (kind = tokenize(text, pos, token, items)) != tok_end;) {
    seen += kind_name(kind);
    seen += kind == tok_list ? " [" + std::string(items[0]) + "|" + std::string(items[1]) + "]"
                             : " " + std::string(token);
    seen += "; ";
  }
  EXPECT_EQ(seen, "call select; list [r|EQ(a,'x')]; ");
}

// Every sub-text of these, scanned at every position, must give the same result with the index of
// the whole text as without one: the parsers scan list items of an indexed query.
TEST(tokenize, paren_index_never_changes_a_result) {
  const std::string_view texts[] = {
      "select(r,EQ(a,1))",
      "(a,(b,c),d)",
      "((a),(b,(c)),'(',d)",
      "f(g(h(x)),y",
      "(a,b))(c,(d",
      ")(()(",
      "rename(r,s(A,B))x",
      "( a ,(b , c) , d )",
      "'(a,b)'(c)",
      "((((",
      "))))",
      "(a,'x)',b)",
      "p(q(),(r,(s)),t)u)",
  };
  for (const std::string_view text : texts) {
    const paren_index parens(text);
    // Covers every view from start to end, empty ones included, and every position up to the
    // view's end: for "((((" that is 35 scans. The index always describes the whole text while the
    // view may be any slice of it.
    for (std::size_t start = 0; start <= text.size(); ++start) {
      for (std::size_t end = start; end <= text.size(); ++end) {
        const std::string_view view = text.substr(start, end - start);
        for (std::size_t pos = 0; pos <= view.size(); ++pos) {
          // ASSERT ends the test at the first mismatch and reports the text, view and position.
          ASSERT_EQ(scan(view, pos, &parens), scan(view, pos, nullptr))
              << "text " << text << ", view " << view << ", pos " << pos;
        }
      }
    }
  }
}

TEST(tokenize, paren_index_of_another_text_is_ignored) {
  const std::string text = "(a,(b,c),d)";
  const std::string copy = text;
  // The index is built over a separate string with the same bytes, so it belongs to another
  // buffer. Scanning text with it must come out the same as scanning without an index.
  const paren_index parens(copy);
  EXPECT_EQ(scan(text, 0, &parens), "list '~' @11 <a><(b,c)><d>");
}

TEST(paren_index, depth) {
  struct depth_case {
    std::string_view text;
    std::size_t depth;
  };
  // The expected depths are the deepest nesting reached. A ")" that closes nothing does not lower
  // the count: "))a((" still reaches 2 and "a)(" reaches 1.
  const depth_case cases[] = {
      {"", 0}, {"abc", 0}, {"f(x)", 1}, {"((a)(b))", 2}, {"))a((", 2}, {"(()", 2}, {"a)(", 1},
  };
  for (const depth_case& c : cases) EXPECT_EQ(paren_index(c.text).depth(), c.depth) << c.text;
}

}  // namespace
