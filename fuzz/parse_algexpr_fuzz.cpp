// Parses arbitrary query text against a small fixed catalog and writes an accepted plan the
// ways the program does: as a table with and without duplicate removal, and as DOT, which a
// sample of inputs runs through Graphviz.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "alg/distinct.h"
#include "fuzz_support.h"
#include "parser/parse_algexpr.h"

namespace {

// Every product multiplies the rows, so the number of products (not the text's size) decides
// how much work one input can cause.
constexpr std::size_t max_size = 4096;
constexpr std::size_t max_products = 3;

catalog make_catalog() {
  catalog relations;
  auto add = [&relations](std::string name, std::vector<std::string> cols,
                          std::vector<std::string> types, std::vector<tuple> rows) {
    row_store stored;
    for (const tuple& row : rows) stored.append(row);
    relations.assign(alg_cnst(name, cols, types, std::move(stored)));
  };
  add("r", {"A", "B"}, {"int", "char(10)"},
      {{value(1), value("x")}, {value(2), value("y z")}, {value(1), value("x")}, {value(3)}});
  add("s", {"A", "C"}, {"int", "char(3)"},
      {{value(2), value("y z")}, {value(), value("(,)")}, {value(7), value(8), value("extra")}});
  add("t.1", {"D"}, {"int"}, {{value("a\"b\\")}, {value("<&>")}, {}});
  // Bytes that DOT must escape: a backslash in a value and a type text, NUL, not UTF-8.
  add("w", {"V"}, {"int\\n"},
      {{value(std::string("a\0b", 3))}, {value("\xff")}, {value("C:\\new")}, {}});
  add("e", {"A", "B"}, {"int", "char(1)"}, {});
  return relations;
}

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_messages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const catalog relations = make_catalog();
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (size > max_size || count(text, "product(") > max_products) return -1;

  std::unique_ptr<alg::root> tree = parse_algexpr(text, relations);
  if (!tree) return 0;

  const std::string rows = fuzz::rows_text(*tree);
  FUZZ_CHECK(fuzz::rows_text(*tree) == rows, text + ": a second rewind differs");
  std::unique_ptr<alg::root> copy = tree->clone();
  FUZZ_CHECK(fuzz::rows_text(*copy) == rows, text + ": a clone differs");

  std::ostream& out = fuzz::discard();
  out << *tree;
  const std::string graph = fuzz::dot_graph(*tree);

  alg_distinct distinct(std::move(tree));
  out << distinct;
  const std::string distinct_graph = fuzz::dot_graph(distinct);
  if (fuzz::in_graphviz_sample(text)) {
    fuzz::check_with_graphviz(graph, text);
    fuzz::check_with_graphviz(distinct_graph, text);
  }
  return 0;
}
