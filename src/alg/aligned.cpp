/*
 * Writes a relation as a text table made of its name, a header, a dashed rule, the padded rows and
 * a row count. It reads a clone of the relation in two passes over the same rows. The first pass
 * widens each column to its header or widest cell, and the second writes the lines in 32 KiB
 * batches.
 */
#include "alg/aligned.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "alg/row_cursor.h"

namespace {

// A cell's text and side.
struct cell {
  std::string text;
  // Integers are right-aligned; strings and NULL are left-aligned.
  bool right = false;
};

cell cell_of(const value& v) {
  if (v.is_int()) return {std::to_string(v.as_int()), true};
  if (v.is_string()) return {std::string(v.as_string()), false};
  return {"NULL", false};
}

// Adds the cells of one line, " a | b", every cell padded to its column's width and no blanks
// at the line's end.
void add_line(line_buffer& line, const std::vector<cell>& cells,
              const std::vector<std::size_t>& widths) {
  std::string text;
  for (std::size_t i = 0; i < widths.size(); ++i) {
    // A row shorter than the widest row gets blank cells. Every width covers every cell seen in
    // the first pass, so the fill is never negative.
    static const cell missing;
    const cell& c = i < cells.size() ? cells[i] : missing;
    const std::string fill(widths[i] - text_width(c.text), ' ');
    text += i > 0 ? "| " : " ";
    text += c.right ? fill + c.text : c.text + fill;
    text += ' ';
  }
  // On an all-blank line npos + 1 wraps to 0, which erases the whole text.
  text.erase(text.find_last_not_of(' ') + 1);
  line.add(text);
  line.add('\n');
}

std::vector<cell> cells_of(const tuple& row) {
  std::vector<cell> cells;
  cells.reserve(row.size());
  for (const value& v : row) cells.push_back(cell_of(v));
  return cells;
}

}  // namespace

std::size_t text_width(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "é" (2 bytes) counts
    // as width 1.
    return (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  }));
}

void write_aligned(std::ostream& out, const alg::root& rel) {
  constexpr std::size_t batch = 32 * 1024;
  // The relation is const, and reading it needs a rewind.
  const std::unique_ptr<alg::root> copy = rel.clone();
  alg::row_cursor rows(*copy);
  tuple row;

  std::vector<cell> header;
  for (int i = 0; i < copy->col_count(); ++i) header.push_back({copy->col_name(i), false});
  std::vector<std::size_t> widths;
  const auto widen = [&widths](const std::vector<cell>& cells) {
    if (widths.size() < cells.size()) widths.resize(cells.size(), 0);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      widths[i] = std::max(widths[i], text_width(cells[i].text));
    }
  };
  widen(header);
  std::size_t count = 0;
  if (rows.rewind()) {
    while (const char* encoded = rows.next()) {
      row_store::decode_row(encoded, row);
      widen(cells_of(row));
      ++count;
    }
  }

  line_buffer lines;
  lines.add(copy->name());
  lines.add('\n');
  add_line(lines, header, widths);
  for (std::size_t i = 0; i < widths.size(); ++i) {
    if (i > 0) lines.add('+');
    // The widths + 2 dashes match the blank before and after each cell, so each '+' falls under a
    // '|'.
    for (std::size_t k = 0; k < widths[i] + 2; ++k) lines.add('-');
  }
  lines.add('\n');
  if (rows.rewind()) {
    while (const char* encoded = rows.next()) {
      row_store::decode_row(encoded, row);
      add_line(lines, cells_of(row), widths);
      // Flushing in batches bounds the memory used by a large relation.
      if (lines.size() >= batch) {
        lines.write_to(out);
        lines.clear();
      }
    }
  }
  lines.add('(');
  lines.add(std::to_string(count));
  // The count comes from the first pass.
  lines.add(count == 1 ? " row)\n" : " rows)\n");
  lines.write_to(out);
  out.flush();
}
