#include "alg/root.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "alg/row_cursor.h"
#include "dot/dot.h"

void relation_data::begin_relation(std::string_view name) {
  // What a relation that was never ended left behind becomes a relation without a name, which
  // nothing refers to.
  const start now = end();
  const start& last = starts_.back();
  if (now.name_at != last.name_at || now.first_col != last.first_col ||
      now.first_row != last.first_row) {
    starts_.push_back(now);
  }
  texts_ += name;
}

void relation_data::add_column(std::string_view name, std::string_view type) {
  col_names_ += name;
  name_ends_.push_back(col_names_.size());
  // Schemes repeat a few type texts, which are kept once each.
  const auto [it, added] =
      type_index_.try_emplace(std::string(type), static_cast<std::uint32_t>(type_texts_.size()));
  if (added) type_texts_.emplace_back(type);
  type_of_.push_back(it->second);
}

namespace {

// Grows like push_back, but straight to the size needed when that is more.
template <class Container>
void reserve_more(Container& c, std::size_t more) {
  const std::size_t needed = c.size() + more;
  if (needed > c.capacity()) c.reserve(std::max(needed, 2 * c.capacity()));
}

}  // namespace

void relation_data::reserve_columns(std::size_t count, std::size_t name_bytes) {
  reserve_more(col_names_, name_bytes);
  reserve_more(name_ends_, count);
  reserve_more(type_of_, count);
}

std::uint32_t relation_data::end_relation() {
  starts_.push_back(end());
  return static_cast<std::uint32_t>(starts_.size() - 2);
}

relation_data::place relation_data::where(std::uint32_t relation) const {
  const start& from = starts_[relation];
  const start& to = starts_[relation + 1];
  return {from.first_col, to.first_col - from.first_col, from.first_row,
          to.first_row - from.first_row};
}

std::string_view relation_data::name(std::uint32_t relation) const {
  const std::uint64_t at = starts_[relation].name_at;
  return std::string_view(texts_).substr(at, starts_[relation + 1].name_at - at);
}

std::string_view relation_data::col_name(std::size_t i) const {
  const std::size_t begin = i == 0 ? 0 : name_ends_[i - 1];
  return std::string_view(col_names_).substr(begin, name_ends_[i] - begin);
}

void relation_data::shrink_to_fit() {
  texts_.shrink_to_fit();
  col_names_.shrink_to_fit();
  name_ends_.shrink_to_fit();
  type_of_.shrink_to_fit();
  rows_.shrink_to_fit();
}

namespace {

std::shared_ptr<const relation_data> own_data(std::string_view name,
                                              const std::vector<std::string>& col_names,
                                              const std::vector<std::string>& col_types,
                                              row_store rows) {
  auto data = std::make_shared<relation_data>();
  data->begin_relation(name);
  for (std::size_t i = 0; i < col_names.size(); ++i) data->add_column(col_names[i], col_types[i]);
  data->rows() = std::move(rows);
  data->end_relation();
  data->shrink_to_fit();
  return data;
}

}  // namespace

alg_cnst::alg_cnst(std::string_view name, const std::vector<std::string>& col_names,
                   const std::vector<std::string>& col_types, row_store rows)
    : alg_cnst(own_data(name, col_names, col_types, std::move(rows)), 0) {}

alg_cnst::alg_cnst(std::shared_ptr<const relation_data> data, std::uint32_t relation)
    : data_(std::move(data)),
      relation_(relation),
      where_(data_->where(relation)),
      rows_(data_->rows(), where_.first_row, where_.row_count) {}

std::unique_ptr<alg::root> alg_cnst::clone() const {
  return std::make_unique<alg_cnst>(data_, relation_);
}

bool alg_cnst::rewind() {
  cursor_ = 0;
  return !rows_.empty();
}

bool alg_cnst::next(tuple& out) { return next_decoded(out); }

void alg_cnst::dot(std::ostream& out) const { alg::dot_node(*this, out, table_header(*this)); }

namespace {

// Every complete batch of a table's text is handed to the stream at once, which saves a call
// into it per row and keeps the buffer small.
constexpr std::size_t batch = 32 * 1024;

// Adds rel's header line, without the line end, to line; with out, full batches go to out on
// the way, so that a scheme of millions of columns is never held as text in one piece.
void add_header(const alg::root& rel, line_buffer& line, std::ostream* out) {
  line.add(rel.name());
  line.add('(');
  for (int i = 0; i < rel.col_count(); ++i) {
    if (i > 0) line.add(", ");
    line.add(rel.col_name(i));
    line.add(' ');
    line.add(rel.col_type(i));
    if (out != nullptr && line.size() >= batch) {
      line.write_to(*out);
      line.clear();
    }
  }
  line.add(')');
}

}  // namespace

std::string table_header(const alg::root& rel) {
  line_buffer line;
  add_header(rel, line, nullptr);
  return std::string(line.text());
}

void write_table(std::ostream& out, const alg::root& rel) {
  const std::unique_ptr<alg::root> copy = rel.clone();
  line_buffer lines;
  add_header(*copy, lines, &out);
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
}

std::ostream& operator<<(std::ostream& out, const alg::root& rel) {
  write_table(out, rel);
  return out.flush();
}
