// Parses arbitrary condition text. An accepted condition must print as text that parses back
// to the same condition (unless a string constant holds a parenthesis or a comma), evaluate the
// same through names and through bound row positions, and survive cloning and drawing (which
// a sample of inputs runs through Graphviz).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz_support.h"
#include "logexpr/logexpr.h"
#include "parser/parse_logexpr.h"

namespace {

std::string text_of(const logexpr::root& e) {
  std::ostringstream out;
  e.print(out);
  return out.str();
}

std::string text_of(const value& v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// A string constant is printed between quotes as it is, so one holding a parenthesis or a comma
// cannot stand in a parameter list and read back the same; only other texts make the round trip.
bool reads_back(const std::string& printed) {
  bool in_string = false;
  for (char c : printed) {
    if (c == '\'') in_string = !in_string;
    if (in_string && (c == '(' || c == ')' || c == ',')) return false;
  }
  return true;
}

// Column names and values the conditions are evaluated over; "n" is bound to NULL and "z" is
// not bound at all, which must read as NULL too.
const char* const names[] = {"a", "b", "c", "n", "A", "r.a"};

tuple row_values() {
  return {value(10), value("x"), value(std::int32_t{-3}),
          value(),   value(""),  value("a longer string value")};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_messages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<logexpr::root> tree = parse_logexpr(text);
  if (!tree) return 0;

  const std::string printed = text_of(*tree);
  if (reads_back(printed)) {
    std::unique_ptr<logexpr::root> again = parse_logexpr(printed);
    FUZZ_CHECK(again != nullptr, "printed form `" + printed + "' does not parse");
    FUZZ_CHECK(text_of(*again) == printed, "printed form `" + printed + "' changes on reparse");
  }

  const tuple row = row_values();
  vm bindings;
  for (std::size_t i = 0; i < row.size(); ++i) bindings.set(names[i], row[i]);
  const value by_name = tree->eval(bindings);

  std::unique_ptr<logexpr::root> copy = tree->clone();
  FUZZ_CHECK(text_of(*copy) == printed, printed);
  copy->bind_columns([](const std::string& name) {
    for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
      if (name == names[i]) return i;
    }
    return -1;
  });
  const value by_position = copy->eval_row(row);
  FUZZ_CHECK(
      text_of(by_name) == text_of(by_position),
      printed + ": " + text_of(by_name) + " by name, " + text_of(by_position) + " by position");
  FUZZ_CHECK(text_of(copy->eval(bindings)) == text_of(by_name), printed);

  std::ostream& out = fuzz::discard();
  out << *tree;
  if (fuzz::in_graphviz_sample(text)) {
    std::ostringstream graph;
    graph << "digraph {\n";
    tree->dot(graph);
    graph << "}\n";
    fuzz::check_with_graphviz(graph.str(), text);
  } else {
    tree->dot(out);
  }
  return 0;
}
