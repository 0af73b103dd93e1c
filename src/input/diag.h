// The one place that writes a message line to the standard error stream.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

// Writes line, a line end and a flush to the error stream. Output that is still buffered on
// the stream registered with set_diag_flush is written out first, so messages and normal
// output keep their order when both go to one terminal or file.
void diag(std::string_view line);

// The stream flushed before every message; nullptr for none.
void set_diag_flush(std::ostream* out);

// The stream messages go to (std::cerr unless a test redirects it).
void set_diag_stream(std::ostream* err);

// A name or text as messages quote it: a backtick, the text, an apostrophe.
std::string quoted(std::string_view text);
