// The line reader: a CR right before an LF disappears, every other byte passes, however the
// source hands out its bytes.
#include "input/line_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "input/read_alg.h"

namespace {

// A source that hands out at most step bytes per read, as a pipe may.
class trickle_buf final : public std::streambuf {
 public:
  // The whole string becomes the get area at once, so single-byte reads are served from it
  // directly and only bulk reads through xsgetn are cut into steps. data_ is moved in before setg,
  // so the pointers refer to the member's own buffer.
  trickle_buf(std::string data, std::size_t step) : data_(std::move(data)), step_(step) {
    setg(data_.data(), data_.data(), data_.data() + data_.size());
  }

 protected:
  // Copies the smallest of the request, step and what is left. With step 3, 5 bytes left and a
  // request of 65536, it copies 3. With nothing left it returns 0, which ends a bulk read.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const auto count =
        std::min({static_cast<std::size_t>(n), step_, static_cast<std::size_t>(egptr() - gptr())});
    std::memcpy(s, gptr(), count);
    // Moves the read position past the copied bytes, so the next call carries on where this one
    // stopped.
    gbump(static_cast<int>(count));
    return static_cast<std::streamsize>(count);
  }

 private:
  std::string data_;
  std::size_t step_;
};

// Every character the line reader hands out, one at a time.
std::string filtered(const std::string& input, std::size_t step) {
  trickle_buf source(input, step);
  line_reader reader(&source);
  std::string text;
  // next_char gives a negative value at the end of input, which ends the loop. Every other value
  // is one byte of the filtered text.
  for (int c = reader.next_char(); c >= 0; c = reader.next_char()) text += static_cast<char>(c);
  return text;
}

// 1 << 16 = 65536 bytes. The block cases put a CR or LF at index 65535 or 65536, one on each side
// of this boundary.
constexpr std::size_t block = std::size_t{1} << 16;

struct crlf_case {
  const char* name;
  std::string input;
  std::string expected;
};

std::vector<crlf_case> crlf_cases() {
  const std::string x_block(block - 1, 'x');  // puts the next byte last in the first block
  std::string many_crlf = "x";
  std::string many_lf = "x";
  // Because of the leading x, pair n (counting from 0) has its CR at 4n + 3 and its LF at 4n + 4.
  // At n = 16383 the CR is byte 65535 and the LF is byte 65536, on each side of the first
  // boundary. The 200001 bytes in all span four blocks.
  for (int i = 0; i < 50000; ++i) {
    many_crlf += "ab\r\n";
    many_lf += "ab\n";
  }
  return {
      {"crlf_line_ends", "r(A int)\r\n1\r\n\r\n", "r(A int)\n1\n\n"},
      {"lf_line_ends_unchanged", "r(A int)\n1\n", "r(A int)\n1\n"},
      {"lone_cr_kept", "a\rb\n", "a\rb\n"},
      {"cr_at_end_of_input_kept", "a\r", "a\r"},
      {"only_the_cr_next_to_lf_goes", "a\r\r\n", "a\r\n"},
      {"lf_then_cr", "\n\r", "\n\r"},
      {"empty_input", "", ""},
      {"cr_last_in_block_before_lf", x_block + "\r\ny\r\n", x_block + "\ny\n"},
      {"cr_last_in_block_before_other", x_block + "\rz\n", x_block + "\rz\n"},
      {"cr_last_in_block_at_end_of_input", x_block + "\r", x_block + "\r"},
      {"lf_first_in_second_block", x_block + "x\r\n", x_block + "x\n"},
      {"many_blocks_of_crlf", many_crlf, many_lf},
  };
}

TEST(line_reader, drops_only_cr_before_lf_for_every_read_size) {
  for (const crlf_case& c : crlf_cases()) {
    // Reads of 1 byte split every CR from its LF. With steps of block and 2 * block, the source's
    // cap no longer cuts a block-sized read short.
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, block, 2 * block}) {
      EXPECT_TRUE(filtered(c.input, step) == c.expected) << c.name << ", reads of " << step;
    }
  }
}

TEST(line_reader, crlf_and_lf_files_read_the_same_relations) {
  const std::string lf = "r(A int,B char(5))\n1,'x'\n2,'y z'\n\ns(C int)\n3\n";
  std::string crlf;
  // Each LF becomes CR LF, so the two texts differ only by the CRs the reader must drop.
  for (const char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

  auto read_every_line = [](const std::string& text) {
    std::stringbuf source(text);
    line_reader in(&source);
    std::string all;
    // Reads relations until read_alg gives none. A stringbuf hands out its bytes without the
    // trickle source's cap.
    while (auto rel = read_alg(in)) {
      std::ostringstream table;
      table << *rel;
      all += table.str() + "\n";
    }
    return all;
  };
  EXPECT_EQ(read_every_line(crlf), read_every_line(lf));
  // Each table's printed text ends with a line end and the lambda adds one more, which puts an
  // empty line after every relation.
  EXPECT_EQ(read_every_line(lf), "r(A int, B char(5))\n1,'x'\n2,'y z'\n\ns(C int)\n3\n\n");
}

}  // namespace
