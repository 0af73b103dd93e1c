// The one place that writes a message line to the standard error stream.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// Writes line, a line end and a flush to the error stream. Output that is still buffered on
// the stream registered with a diag_flush guard is written out first, so messages and normal
// output keep their order when both go to one terminal or file.
void diag(std::string_view line);

// Makes out the stream flushed before every message for the lifetime of the guard; the stream
// registered before it comes back afterwards. A guard in the frame that owns the stream
// cannot leave a message flushing a stream that an exception has destroyed.
class diag_flush {
 public:
  explicit diag_flush(std::ostream& out);
  ~diag_flush();
  diag_flush(const diag_flush&) = delete;
  diag_flush& operator=(const diag_flush&) = delete;

 private:
  std::ostream* previous_;
};

// The stream messages go to (std::cerr unless a test redirects it).
void set_diag_stream(std::ostream* err);

// A name or text as messages quote it: a backtick, the text, an apostrophe.
std::string quoted(std::string_view text);
