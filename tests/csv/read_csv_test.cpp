// The CSV reader on texts longer than one read block and with CRLF line ends: line numbers in
// messages and the quoting of fields must not depend on where a block ends.

#include "csv/read_csv.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "support/captured_diag.h"

namespace {

using test_support::captured_diag;

struct read_result {
  std::string types;  // "int,char(3)"; empty when nothing was read
  std::string last_row;
  std::size_t rows = 0;
  std::string err;
};

read_result read(const std::string& text) {
  captured_diag err;
  std::stringbuf in(text);
  const std::unique_ptr<alg_cnst> rel = read_csv(in, "t");
  read_result result;
  result.err = err.text();
  if (!rel) return result;
  for (int i = 0; i < rel->col_count(); ++i) result.types += (i > 0 ? "," : "") + rel->col_type(i);
  rel->rewind();
  tuple row;
  while (rel->next(row)) {
    ++result.rows;
    std::ostringstream text_of;
    for (std::size_t i = 0; i < row.size(); ++i) text_of << (i > 0 ? "," : "") << row[i];
    result.last_row = text_of.str();
  }
  return result;
}

// Many rows of "n,'x'" after a header: enough to span several read blocks.
std::string many_rows(int count, const std::string& line_end) {
  std::string text = "A,B" + line_end;
  for (int i = 0; i < count; ++i) text += std::to_string(i) + ",x" + line_end;
  return text;
}

TEST(read_csv, line_numbers_count_line_feeds_across_blocks) {
  for (const std::string line_end : {"\n", "\r\n"}) {
    SCOPED_TRACE(line_end.size() == 1 ? "LF" : "CRLF");
    // Row 20000 is line 20002 of the file.
    std::string text = many_rows(20000, line_end) + "1,2,3" + line_end + "4,y" + line_end;
    EXPECT_EQ(read(text).err, "import: line 20002 has 3 fields, not 2\n");
    text = many_rows(20000, line_end) + "1,\"two" + line_end + "lines\"" + line_end + "1,x\"" +
           line_end;
    EXPECT_EQ(read(text).err, "import: line 20004: misplaced quote\n");
    const read_result whole = read(many_rows(20000, line_end));
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.rows, 20000u);
    EXPECT_EQ(whole.types, "int,char(1)");
    EXPECT_EQ(whole.last_row, "19999,'x'");
  }
}

// A quoted digit run makes its column a string wherever the read block ends: before, inside
// or right after the field.
TEST(read_csv, quoted_digits_are_text_at_every_block_boundary) {
  constexpr std::size_t block = std::size_t{1} << 16;
  for (std::size_t shift = 0; shift < 8; ++shift) {
    std::string text = "A,B\n";
    while (text.size() + 8 < block - 4 + shift) text += "1,22222\n";
    text.append(block - 4 + shift - text.size(), '\n');  // blank lines: skipped
    text += "2,\"123\"\n";
    const read_result result = read(text);
    SCOPED_TRACE(shift);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.types, "int,char(5)");
    EXPECT_EQ(result.last_row, "2,'123'");
  }
}

}  // namespace
