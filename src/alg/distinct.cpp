#include "alg/distinct.h"

#include <algorithm>
#include <cstring>

#include "dot/dot.h"

int compare_tuples(const tuple& a, const tuple& b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = compare_total(a[i], b[i]);
    if (c != 0) return c;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool tuple_equal(const tuple& a, const tuple& b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

std::unique_ptr<alg::root> alg_sort::clone() const {
  return std::make_unique<alg_sort>(input_->clone());
}

namespace {

// An order-preserving summary of a row's first value: kind rank in the top bits, then the
// integer or the first seven bytes of the string. Rows with different keys compare as their
// keys do, so most comparisons of a sort never decode a row.
std::uint64_t sort_key(const tuple& scratch) {
  if (scratch.empty()) return 0;
  const value& v = scratch[0];
  switch (v.get_kind()) {
    case value::kind::null:
      return std::uint64_t{1} << 62;
    case value::kind::integer:
      return (std::uint64_t{2} << 62) |
             (std::uint64_t{static_cast<std::uint32_t>(v.as_int()) ^ 0x80000000u} << 8);
    case value::kind::string: {
      const std::string_view s = v.as_string();
      std::uint64_t prefix = 0;
      for (std::size_t i = 0; i < 7; ++i) {
        prefix = (prefix << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
      }
      return (std::uint64_t{3} << 62) | (prefix << 6);
    }
  }
  return 0;
}

}  // namespace

void alg_sort::sort_rows(const row_store& store) {
  struct entry {
    std::uint64_t key;
    std::uint32_t row;
  };
  std::vector<entry> entries(store.size());
  tuple scratch;
  for (std::size_t i = 0; i < store.size(); ++i) {
    store.decode(i, scratch);
    entries[i] = {sort_key(scratch), static_cast<std::uint32_t>(i)};
  }
  std::sort(entries.begin(), entries.end(), [&store](const entry& a, const entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return row_store::compare(store.row_data(a.row), store.row_data(b.row)) < 0;
  });
  order_.resize(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) order_[i] = entries[i].row;
}

bool alg_sort::rewind() {
  if (pending_) {
    pending_ = false;
    if (input_->is_sorted()) {
      stream_ = true;
    } else if (const row_store* stored = input_->stored_rows()) {
      rows_ = stored;
      sort_rows(*stored);
    } else {
      rows_ = &own_rows_;
      if (input_->rewind()) {
        tuple row;
        while (input_->next(row)) own_rows_.append(row);
      }
      sort_rows(own_rows_);
    }
  }
  if (stream_) return input_->rewind();
  cursor_ = 0;
  return !order_.empty();
}

bool alg_sort::next(tuple& out) {
  if (stream_) return input_->next(out);
  if (cursor_ >= order_.size()) return false;
  rows_->decode(order_[cursor_++], out);
  return true;
}

void alg_sort::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "sort");
  alg::dot_edge(*this, out, *input_);
}

std::unique_ptr<alg::root> alg_unique::clone() const {
  return std::make_unique<alg_unique>(input_->clone());
}

bool alg_unique::rewind() {
  first_pending_ = true;
  if (input_->rewind()) {
    has_previous_ = input_->next(previous_);
    return true;
  }
  has_previous_ = false;
  return false;
}

bool alg_unique::next(tuple& out) {
  if (first_pending_) {
    if (!has_previous_) return false;
    out = previous_;
    first_pending_ = false;
    return true;
  }
  if (!has_previous_) return false;
  do {
    if (!input_->next(out)) return false;
  } while (tuple_equal(out, previous_));
  previous_ = out;
  return true;
}

void alg_unique::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "unique");
  alg::dot_edge(*this, out, *input_);
}

alg_distinct::alg_distinct(std::unique_ptr<alg::root> plan_input)
    : proxy(nullptr), plan_input_(plan_input.get()) {
  input_ = std::make_unique<alg_unique>(std::make_unique<alg_sort>(std::move(plan_input)));
}

std::unique_ptr<alg::root> alg_distinct::clone() const {
  return std::make_unique<alg_distinct>(plan_input_->clone());
}

void alg_distinct::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "distinct");
  alg::dot_edge(*this, out, *plan_input_);
}
