#include "input/line_input.h"

crlf_filter::crlf_filter(std::streambuf* source)
    : source_(source), buffer_(std::make_unique<char[]>(block_size)) {
  setg(buffer_.get(), buffer_.get(), buffer_.get());
}

crlf_filter::int_type crlf_filter::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  char* const begin = buffer_.get();
  const std::streamsize got = source_->sgetn(begin, block_size);
  if (got <= 0) return traits_type::eof();
  char* end = begin + got;
  // Drop each CR that stands right before an LF, also across the block's end.
  char* out = begin;
  for (char* p = begin; p < end; ++p) {
    if (*p == '\r') {
      const bool lf_follows =
          p + 1 < end ? p[1] == '\n' : source_->sgetc() == traits_type::to_int_type('\n');
      if (lf_follows) continue;
    }
    *out++ = *p;
  }
  end = out;
  setg(begin, begin, end);
  if (begin == end) return underflow();  // a block of one CR before an LF: read on
  return traits_type::to_int_type(*begin);
}
