// Helpers shared by the fuzz targets: a sink for output and messages, and a check that aborts
// with a readable line (so libFuzzer saves the input) when a property of the code fails.
#pragma once

#include <algorithm>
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

// A source that hands out at most chunk bytes per read.
class trickle final : public std::streambuf {
 public:
  trickle(const std::string& bytes, std::size_t chunk) : bytes_(bytes), chunk_(chunk) {}

 protected:
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const std::size_t count = std::min({static_cast<std::size_t>(n), chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, count, s);
    at_ += count;
    return static_cast<std::streamsize>(count);
  }
  int_type underflow() override {
    return at_ < bytes_.size() ? traits_type::to_int_type(bytes_[at_]) : traits_type::eof();
  }
  int_type uflow() override {
    return at_ < bytes_.size() ? traits_type::to_int_type(bytes_[at_++]) : traits_type::eof();
  }

 private:
  const std::string& bytes_;
  std::size_t chunk_;
  std::size_t at_ = 0;
};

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
