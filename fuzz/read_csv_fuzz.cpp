// Reads arbitrary bytes as a CSV file, whole and a few bytes at a time (so fields, quotes and
// CR LF pairs straddle the reads): both must give the same relation and messages. A relation
// read is written back as CSV, which must read back to the same rows.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "csv/read_csv.h"
#include "csv/write_csv.h"
#include "fuzz_support.h"
#include "input/diag.h"

namespace {

// The relation's table and the messages, in order; rel keeps the relation.
std::string read_logged(std::streambuf& in, std::unique_ptr<alg_cnst>& rel) {
  std::ostringstream log;
  set_diag_stream(&log);
  rel = read_csv(in, "t");
  if (rel) log << *rel;
  fuzz::silence_messages();
  return log.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_messages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<alg_cnst> rel;
  std::stringbuf whole(bytes, std::ios::in);
  const std::string from_whole = read_logged(whole, rel);

  std::unique_ptr<alg_cnst> slow_rel;
  fuzz::trickle slow(bytes, 1 + (size > 0 ? data[0] % 7 : 0));
  const std::string from_slow = read_logged(slow, slow_rel);
  FUZZ_CHECK(from_slow == from_whole,
             "whole:\n" + from_whole + "a few bytes at a time:\n" + from_slow);
  if (!rel) return 0;

  std::ostringstream written;
  write_csv(*rel, written);
  std::stringbuf again(written.str(), std::ios::in);
  std::unique_ptr<alg_cnst> back;
  const std::string log = read_logged(again, back);
  FUZZ_CHECK(back != nullptr, "written:\n" + written.str() + "read back:\n" + log);
  FUZZ_CHECK(fuzz::rows_text(*back) == fuzz::rows_text(*rel), "written:\n" + written.str());
  return 0;
}
