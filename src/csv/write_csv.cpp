/*
 * Writes a relation as CSV: the header comes from its scheme, then a rewound clone is read row by
 * row. Each line is built in one string before it is streamed.
 */
#include "csv/write_csv.h"

#include <string>

bool write_csv(const alg::root& rel, std::ostream& out) {
  const auto cols = static_cast<std::size_t>(rel.col_count());
  std::string line;
  for (std::size_t i = 0; i < cols; ++i) {
    if (i > 0) line += ',';
    line += rel.col_name(static_cast<int>(i));
  }
  line += '\n';
  out << line;

  bool fits = true;
  // Reading a rewound clone lets rel, which is const, keep its own position.
  const std::unique_ptr<alg::root> rows = rel.clone();
  rows->rewind();
  tuple row;
  while (rows->next(row)) {
    line.clear();
    fits = fits && row.size() <= cols;
    // Looping to the larger width pads short rows and still writes extra values: with two columns,
    // the row (7) gives "7," and sets fits only when longer.
    for (std::size_t i = 0; i < std::max(cols, row.size()); ++i) {
      if (i > 0) line += ',';
      if (i >= row.size() || row[i].is_null()) continue;
      if (row[i].is_int()) {
        line += std::to_string(row[i].as_int());
        continue;
      }
      line += '"';
      for (const char c : row[i].as_string()) {
        if (c == '"') line += '"';
        line += c;
      }
      line += '"';
    }
    line += '\n';
    out << line;
  }
  return fits;
}
