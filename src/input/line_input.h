// Reading the input file in large blocks, with the carriage return of a CRLF line end
// dropped, so a file saved with CRLF line ends reads exactly like one with LF line ends.
#pragma once

#include <memory>
#include <streambuf>
#include <string_view>
#include <vector>

// Reads lines from a stream buffer in large blocks and hands them out as views, without
// copying a line unless it spans two blocks. A CR right before an LF is dropped.
class line_reader {
 public:
  // Reads from source, which must outlive the reader.
  explicit line_reader(std::streambuf* source);

  // The next line without its line end; the view lives until the next call. Returns false when
  // no line is left (a last line without a line end is still a line).
  bool next_line(std::string_view& line);
  // The next single character (a CR before an LF counts as not there), or EOF as -1.
  int next_char();

 private:
  // Makes at least `want` unread bytes available if the source has them; false when fewer are
  // left.
  bool fill(std::size_t want);

  std::streambuf* source_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0;  // first unread byte
  std::size_t end_ = 0;    // end of the bytes read
  bool source_done_ = false;
};
