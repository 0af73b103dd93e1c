// Where the interactive loop gets its lines: standard input as a stream, or a line editor
// when standard input is a terminal.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "alg/catalog.h"

class line_source {
 public:
  virtual ~line_source() = default;
  // Shows prompt and reads one line without its line end (nor a CR before it). Returns false
  // at the end of input, or when the output has failed.
  virtual bool read_line(std::string_view prompt, std::string& line) = 0;
};

// Writes the prompt to out, flushes it and reads a line from in.
class stream_lines final : public line_source {
 public:
  stream_lines(std::istream& in, std::ostream& out) : in_(in), out_(out) {}
  bool read_line(std::string_view prompt, std::string& line) override;

 private:
  std::istream& in_;
  std::ostream& out_;
};

// A line editor with history and completion of the names in relations (read at each
// completion, so relations must outlive the source) when standard input is a terminal and one
// is built in; otherwise stream_lines over standard input.
std::unique_ptr<line_source> make_line_source(std::ostream& out, const catalog& relations);
