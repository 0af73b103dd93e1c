/*
 * Routes message lines to a replaceable error stream, flushing first the stream that the innermost
 * diag_flush guard registered; each guard restores the one before it.
 */
#include "input/diag.h"

#include <iostream>

namespace {
std::ostream* flush_before = nullptr;
std::ostream* error_stream = nullptr;
}  // namespace

void diag(std::string_view line) {
  if (flush_before != nullptr) flush_before->flush();
  std::ostream& err = error_stream != nullptr ? *error_stream : std::cerr;
  err.write(line.data(), static_cast<std::streamsize>(line.size()));
  err.put('\n');
  err.flush();
}

diag_flush::diag_flush(std::ostream& out) : previous_(flush_before) { flush_before = &out; }

// Guards have to end in the reverse order of their making, because each one restores only the
// stream its constructor saw.
diag_flush::~diag_flush() { flush_before = previous_; }

void set_diag_stream(std::ostream* err) { error_stream = err; }

std::string quoted(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '`';
  q += text;
  q += '\'';
  return q;
}
