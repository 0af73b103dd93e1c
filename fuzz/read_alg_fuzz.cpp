// Reads relation blocks from arbitrary bytes until the reader stops, in the two ways the
// program can: from a line reader over the whole input, and from a line reader whose source
// delivers the bytes a few at a time (so lines and CR LF pairs straddle its refills) into
// storage shared by all relations read. Both must read the same relations with the same
// messages. Each relation
// is also written as a table, sorted without duplicates, and as DOT, which a sample of inputs
// runs through Graphviz.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "alg/distinct.h"
#include "fuzz_support.h"
#include "input/diag.h"
#include "input/line_input.h"
#include "input/read_alg.h"

namespace {

// Everything read: the tables and the messages, in order. With graphviz_input set, each
// relation's DOT graph also goes through Graphviz.
template <class Reader>
std::string read_all(Reader read, const std::string* graphviz_input = nullptr) {
  std::ostringstream log;
  set_diag_stream(&log);
  std::ostream& out = fuzz::discard();
  while (std::unique_ptr<alg_cnst> rel = read()) {
    FUZZ_CHECK(rel->col_count() > 0, rel->name());
    log << *rel;
    const std::string first = fuzz::rows_text(*rel);
    FUZZ_CHECK(fuzz::rows_text(*rel) == first, "a second rewind of " + rel->name());
    std::unique_ptr<alg::root> copy = rel->clone();
    FUZZ_CHECK(fuzz::rows_text(*copy) == first, "a clone of " + rel->name());

    alg_distinct distinct(rel->clone());
    out << distinct;
    const std::string graph = fuzz::dot_graph(distinct);
    if (graphviz_input != nullptr) fuzz::check_with_graphviz(graph, *graphviz_input);
  }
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

  std::stringbuf whole_source(bytes, std::ios::in);
  line_reader whole(&whole_source);
  const std::string from_lines = read_all([&whole] { return read_alg(whole); },
                                          fuzz::in_graphviz_sample(bytes) ? &bytes : nullptr);

  fuzz::trickle slow_source(bytes, 1 + (size > 0 ? data[0] % 7 : 0));
  line_reader slow(&slow_source);
  // These relations share one piece of storage, as a file's relations do in the program; the
  // ones above each have their own.
  const auto shared = std::make_shared<relation_data>();
  const std::string from_slow = read_all([&slow, &shared] { return read_alg(slow, shared); });
  FUZZ_CHECK(from_slow == from_lines,
             "whole:\n" + from_lines + "a few bytes at a time:\n" + from_slow);
  return 0;
}
