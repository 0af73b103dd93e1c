// Reading relation blocks from a text in memory through the line reader the program uses.
#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "input/line_input.h"
#include "input/read_alg.h"

namespace test_support {

// A text and a line reader over it.
class text_input {
 public:
  explicit text_input(const std::string& text) : source_(text), reader_(source_.rdbuf()) {}
  text_input(const text_input&) = delete;
  text_input& operator=(const text_input&) = delete;

  line_reader& reader() { return reader_; }
  // The next relation block, as read_alg reads it.
  std::unique_ptr<alg_cnst> read() { return read_alg(reader_); }
  // What is left unread.
  std::string rest() {
    std::string text;
    for (int c = reader_.next_char(); c >= 0; c = reader_.next_char()) text += static_cast<char>(c);
    return text;
  }

 private:
  std::istringstream source_;
  line_reader reader_;
};

}  // namespace test_support
