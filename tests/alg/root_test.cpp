// The stored relation and the table printer's exact text.
#include "alg/root.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/unary.h"
#include "test_relations.h"

namespace {

using namespace alg_test;
using namespace std::string_literals;
using plan = std::unique_ptr<alg::root>;

// Each case pairs a name, used by the suite's name generator as the test suffix, with a builder
// that makes a fresh plan and the exact text that table() must return for it.
struct table_case {
  const char* name;
  std::function<plan()> build;
  std::string text;
};

std::vector<table_case> table_cases() {
  // The 300-byte string is captured by value into its builder and also spliced into the expected
  // text, so both sides use the same bytes.
  const std::string long_string(300, 'L');
  return {
      {"two_columns",
       [] {
         return rel("r", {"A int", "B char(5)"}, {{1, "x"}, {2, "y"}});
       },
       "r(A int, B char(5))\n1,'x'\n2,'y'\n"},
      {"without_rows_only_the_header",
       [] {
         return rel("r", {"A int", "B char(5)"}, {});
       },
       "r(A int, B char(5))\n"},
      {"one_column_no_separator", [] { return rel("r", {"A int"}, {{-7}}); }, "r(A int)\n-7\n"},
      {"duplicates_in_stored_order",
       [] {
         return rel("r", {"A int"}, {{2}, {1}, {2}});
       },
       "r(A int)\n2\n1\n2\n"},
      {"empty_row_as_empty_line",
       [] {
         // An empty row prints as an empty line, which keeps it apart from a relation that has
         // only a header.
         return rel("r", {"A int"}, {{1}, {}, {2}});
       },
       "r(A int)\n1\n\n2\n"},
      {"only_empty_rows",
       [] {
         return rel("r", {"A int"}, {{}, {}});
       },
       "r(A int)\n\n\n"},
      {"row_longer_than_the_scheme",
       [] {
         // Rows print exactly as stored, even when they hold more values than the scheme has
         // columns.
         return rel("r", {"A int"}, {{1, "two", 3}});
       },
       "r(A int)\n1,'two',3\n"},
      {"equal_column_names_as_they_are",
       [] {
         return rel("r", {"A int", "A int"}, {{1, 2}});
       },
       "r(A int, A int)\n1,2\n"},
      {"type_texts_as_written",
       [] {
         return rel("r", {"A integer", "B char(x y)"}, {});
       },
       "r(A integer, B char(x y))\n"},
      {"strings_written_raw",
       [] {
         // The s suffix makes "a\0b" a std::string, so the embedded NUL survives; quotes, commas
         // and high bytes inside strings print unescaped.
         return rel("r", {"B char(5)"}, {{"it's"}, {""}, {"a,b"}, {"\xe9\x80"}, {"a\0b"s}});
       },
       "r(B char(5))\n'it's'\n''\n'a,b'\n'\xe9\x80'\n'a\0b'\n"s},
      {"long_string", [long_string] { return rel("r", {"B char(300)"}, {{long_string}}); },
       "r(B char(300))\n'" + long_string + "'\n"},
      {"null_from_a_projection_of_a_short_row",
       [] {
         // The stored row has one value, so projecting B reads past its end and yields NULL; the
         // header keeps the source name t with the columns reordered.
         return project_by_names(rel("t", {"A int", "B int"}, {{1}}), {"B", "A"});
       },
       "t(B int, A int)\nNULL,1\n"},
      {"product_named_question_mark",
       [] {
         // A product prints "?" as its name and joins both schemes, even when column names repeat.
         return std::make_unique<alg_product>(rel("r", {"A int"}, {{1}}),
                                              rel("s", {"A int"}, {{2}}));
       },
       "?(A int, A int)\n1,2\n"},
  };
}

class table_test : public testing::TestWithParam<table_case> {};

TEST_P(table_test, exact_text) {
  // Calling build inside the test gives each run its own plan.
  const plan p = GetParam().build();
  EXPECT_EQ(table(*p), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(cases, table_test, testing::ValuesIn(table_cases()),
                         [](const testing::TestParamInfo<table_case>& p) { return p.param.name; });

TEST(table_printer, header_helper_has_no_line_end) {
  const plan p = rel("r", {"A int", "B char(5)"}, {{1, "x"}});
  EXPECT_EQ(table_header(*p), "r(A int, B char(5))");
}

TEST(table_printer, leaves_the_relation_where_it_was) {
  const plan p = rel("r", {"A int"}, {{1}, {2}, {3}});
  tuple row;
  // The cursor is advanced past the first row before printing; table() still prints every row and
  // then leaves the cursor where it was, so the next row read is 2.
  p->rewind();
  p->next(row);
  const std::string first = table(*p);
  EXPECT_EQ(table(*p), first);
  EXPECT_EQ(first, "r(A int)\n1\n2\n3\n");
  ASSERT_TRUE(p->next(row));
  EXPECT_EQ(row_text(row), "2");
}

TEST(table_printer, chains_and_flushes) {
  // This buffer counts sync calls, so the test can check that streaming a relation flushes the
  // stream.
  struct sync_counting_buf : std::stringbuf {
    int syncs = 0;
    int sync() override {
      ++syncs;
      return std::stringbuf::sync();
    }
  } buf;
  std::ostream out(&buf);
  const plan p = rel("r", {"A int"}, {{1}});
  // operator<< returns the stream, so "end" follows the table text.
  out << *p << "end";
  EXPECT_EQ(buf.str(), "r(A int)\n1\nend");
  EXPECT_GE(buf.syncs, 1);
}

TEST(alg_cnst, rows_moved_in) {
  row_store store;
  store.append({value(1), value("x")});
  // An empty row shows as "()" in the rows() helper.
  store.append({});
  alg_cnst stored("r", {"A"}, {"int"}, std::move(store));
  EXPECT_EQ(scheme(stored), "r(A int)");
  EXPECT_EQ(rows(stored), "1,'x'|()");
}

TEST(alg_cnst, clone_outlives_the_original) {
  plan original = rel("r", {"A int", "B char(20)"}, {{1, "a string over 14 bytes"}, {2, null}});
  const plan copy = original->clone();
  // The original is destroyed before the copy is read, so the copy must hold its own row bytes,
  // including a string too long to be inline.
  original.reset();
  EXPECT_EQ(rows(*copy), "1,'a string over 14 bytes'|2,NULL");
}

}  // namespace
