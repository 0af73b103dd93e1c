// Helpers shared by the fuzz targets: a sink for output and messages, and a check that aborts
// with a readable line (so libFuzzer saves the input) when a property of the code fails.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

#include "alg/root.h"
#include "input/diag.h"
#include "value/value.h"

namespace fuzz {

// Accepts and drops every character, so the writers do all their formatting work.
class null_buffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline std::ostream& discard() {
  static null_buffer buffer;
  static std::ostream out(&buffer);
  out.clear();
  return out;
}

// Messages of the code under test go nowhere; a fuzz run would otherwise flood the terminal.
inline void silence_messages() { set_diag_stream(&discard()); }

[[noreturn]] inline void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

#define FUZZ_CHECK(cond, detail)                \
  do {                                          \
    if (!(cond)) ::fuzz::fail(#cond, (detail)); \
  } while (0)

// The rows a relation yields from one rewind, as text: "1,'x'|2,'y'".
inline std::string rows_text(alg::root& rel) {
  std::ostringstream out;
  rel.rewind();
  tuple row;
  bool first = true;
  while (rel.next(row)) {
    if (!first) out << '|';
    first = false;
    for (std::size_t i = 0; i < row.size(); ++i) out << (i > 0 ? "," : "") << row[i];
  }
  return out.str();
}

}  // namespace fuzz
