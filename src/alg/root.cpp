#include "alg/root.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "alg/row_cursor.h"
#include "dot/dot.h"

alg_cnst::columns::columns(const std::vector<std::string>& names,
                           const std::vector<std::string>& types) {
  name_ends_.reserve(names.size());
  for (const std::string& name : names) {
    names_ += name;
    name_ends_.push_back(names_.size());
  }
  names_.shrink_to_fit();
  // Schemes repeat a few type texts, which are kept once each.
  std::unordered_map<std::string, std::uint32_t> known;
  type_of_.reserve(types.size());
  for (const std::string& type : types) {
    const auto [it, added] =
        known.try_emplace(type, static_cast<std::uint32_t>(type_texts_.size()));
    if (added) type_texts_.push_back(type);
    type_of_.push_back(it->second);
  }
}

std::string alg_cnst::columns::name(int i) const {
  const auto at = static_cast<std::size_t>(i);
  const std::size_t begin = at == 0 ? 0 : name_ends_[at - 1];
  return names_.substr(begin, name_ends_[at] - begin);
}

alg_cnst::alg_cnst(std::string name, std::vector<std::string> col_names,
                   std::vector<std::string> col_types, std::shared_ptr<const row_store> rows)
    : alg_cnst(std::move(name), std::make_shared<const columns>(col_names, col_types),
               std::move(rows)) {}

alg_cnst::alg_cnst(std::string name, std::shared_ptr<const columns> cols,
                   std::shared_ptr<const row_store> rows)
    : name_(std::move(name)), columns_(std::move(cols)), rows_(std::move(rows)) {}

std::unique_ptr<alg::root> alg_cnst::clone() const {
  return std::unique_ptr<alg::root>(new alg_cnst(name_, columns_, rows_));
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
