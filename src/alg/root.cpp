#include "alg/root.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "alg/row_cursor.h"
#include "dot/dot.h"

alg_cnst::alg_cnst(std::string name, std::vector<std::string> col_names,
                   std::vector<std::string> col_types, std::shared_ptr<const row_store> rows)
    : name_(std::move(name)),
      col_names_(std::move(col_names)),
      col_types_(std::move(col_types)),
      rows_(std::move(rows)) {}

std::unique_ptr<alg::root> alg_cnst::clone() const {
  return std::make_unique<alg_cnst>(name_, col_names_, col_types_, rows_);
}

bool alg_cnst::rewind() {
  cursor_ = 0;
  return !rows_->empty();
}

bool alg_cnst::next(tuple& out) { return next_decoded(out); }

void alg_cnst::dot(std::ostream& out) const { alg::dot_node(*this, out, table_header(*this)); }

std::string table_header(const alg::root& rel) {
  std::string header = rel.name();
  header += '(';
  for (int i = 0; i < rel.col_count(); ++i) {
    if (i > 0) header += ", ";
    header += rel.col_name(i);
    header += ' ';
    header += rel.col_type(i);
  }
  header += ')';
  return header;
}

std::ostream& operator<<(std::ostream& out, const alg::root& rel) {
  // Complete lines are handed to the stream in batches, which saves a call into it per row.
  constexpr std::size_t batch = 32 * 1024;
  const std::unique_ptr<alg::root> copy = rel.clone();
  line_buffer lines;
  lines.add(table_header(*copy));
  lines.add('\n');
  lines.write_to(out);
  lines.clear();
  auto end_line = [&lines, &out] {
    lines.add('\n');
    if (lines.size() >= batch) {
      lines.write_to(out);
      lines.clear();
    }
  };
  alg::row_cursor rows(*copy);
  rows.rewind();  // by the row contract, next() yields nothing when this was false
  while (const char* row = rows.next()) {
    row_store::append_text(row, lines);
    end_line();
  }
  lines.write_to(out);
  return out.flush();
}
