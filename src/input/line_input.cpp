/*
 * Keeps the unread bytes in one buffer between begin_ and end_. fill slides them to the front and
 * reads more, while next_line and next_char consume them from begin_.
 */
#include "input/line_input.h"

#include <algorithm>
#include <cstring>

line_reader::line_reader(std::streambuf* source) : source_(source), buffer_(std::size_t{1} << 16) {}

bool line_reader::fill(std::size_t want) {
  while (end_ - begin_ < want && !source_done_) {
    if (begin_ > 0) {
      std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
                buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
      end_ -= begin_;
      begin_ = 0;
    }
    // The buffer doubles only when it is full of unread bytes, so only a line longer than 64 KiB
    // makes it grow.
    if (end_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    const std::streamsize got =
        source_->sgetn(buffer_.data() + end_, static_cast<std::streamsize>(buffer_.size() - end_));
    if (got <= 0) {
      source_done_ = true;
    } else {
      end_ += static_cast<std::size_t>(got);
    }
  }
  return end_ - begin_ >= want;
}

bool line_reader::next_line(std::string_view& line) {
  std::size_t scanned = 0;  // bytes after begin_ known to hold no LF
  for (;;) {
    const char* start = buffer_.data() + begin_;
    const auto* lf =
        static_cast<const char*>(std::memchr(start + scanned, '\n', end_ - begin_ - scanned));
    if (lf != nullptr) {
      std::size_t length = static_cast<std::size_t>(lf - start);
      begin_ += length + 1;
      // Only a CR right before the LF is dropped: "ab\r\n" gives "ab", while a CR elsewhere stays
      // in the line.
      if (length > 0 && start[length - 1] == '\r') --length;
      line = std::string_view(start, length);
      return true;
    }
    // After a refill the LF search resumes where it stopped, so a long line is scanned once, not
    // once per block read.
    scanned = end_ - begin_;
    if (!fill(scanned + 1)) break;
  }
  // At the end of the source, the bytes left without an LF form the last line.
  if (begin_ == end_) return false;
  line = std::string_view(buffer_.data() + begin_, end_ - begin_);
  begin_ = end_;
  return true;
}

int line_reader::next_char() {
  if (!fill(1)) return -1;
  // fill(2) looks one byte past a CR. A CR followed by an LF is skipped, so the LF is returned.
  if (buffer_[begin_] == '\r' && fill(2) && buffer_[begin_ + 1] == '\n') ++begin_;
  return static_cast<unsigned char>(buffer_[begin_++]);
}
