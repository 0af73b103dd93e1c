// Reading the input file in large blocks, with the carriage return of a CRLF line end
// dropped, so a file saved with CRLF line ends reads exactly like one with LF line ends.
#pragma once

#include <memory>
#include <streambuf>

class crlf_filter final : public std::streambuf {
 public:
  // Reads from source, which must outlive the filter.
  explicit crlf_filter(std::streambuf* source);

 protected:
  int_type underflow() override;

 private:
  static constexpr std::size_t block_size = std::size_t{1} << 16;

  std::streambuf* source_;
  std::unique_ptr<char[]> buffer_;
};
