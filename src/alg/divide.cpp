#include "alg/divide.h"

#include <bit>
#include <unordered_set>

#include "alg/row_cursor.h"
#include "alg/row_index.h"
#include "alg/unary.h"
#include "dot/dot.h"

namespace {

// A set of 64-bit numbers by open addressing, for the pairs of group and divisor row.
class number_set {
 public:
  // Returns whether n was new.
  bool insert(std::uint64_t n) {
    if (2 * (size_ + 1) > slots_.size()) grow();
    std::size_t at = slot_of(n);
    if (slots_[at] == n + 1) return false;
    slots_[at] = n + 1;
    ++size_;
    return true;
  }

 private:
  // Slots hold n + 1; 0 is empty. The slot is taken from the top bits of the product, which
  // every bit of n reaches: a number is a group in the high half and a divisor row in the low
  // one, and bits from the middle of the product would leave most of the group out, crowding
  // the pairs of neighbouring groups into a few runs of slots.
  std::size_t slot_of(std::uint64_t n) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = (n * 0x9E3779B97F4A7C15ull) >> shift_;
    while (slots_[at] != 0 && slots_[at] != n + 1) at = (at + 1) & mask;
    return at;
  }
  void grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), 0);
    shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots_.size()));
    for (const std::uint64_t slot : old) {
      if (slot != 0) slots_[slot_of(slot - 1)] = slot;
    }
  }

  std::vector<std::uint64_t> slots_;
  unsigned shift_ = 64;  // 64 minus the number of bits of a slot index
  std::size_t size_ = 0;
};

}  // namespace

alg_divide::alg_divide(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right)
    : alg_binop(std::move(left), std::move(right)) {
  std::vector<std::string> divisor_names;
  std::unordered_set<std::string> seen;
  for (int j = 0; j < right_->col_count(); ++j) {
    std::string name = right_->col_name(j);
    if (!seen.insert(name).second) continue;
    right_divisor_columns_.push_back(j);
    divisor_names.push_back(std::move(name));
  }
  left_divisor_columns_ = first_positions(*left_, divisor_names);
  for (int i = 0; i < left_->col_count(); ++i) {
    if (seen.count(left_->col_name(i)) == 0) quotient_columns_.push_back(i);
  }
}

std::unique_ptr<alg::root> alg_divide::clone() const {
  return std::make_unique<alg_divide>(left_->clone(), right_->clone());
}

bool alg_divide::rewind() {
  if (!computed_) {
    computed_ = true;
    compute();
  }
  position_ = 0;
  return !result_.empty();
}

void alg_divide::compute() {
  tuple row;
  row_encoder encoder;
  const char* key = nullptr;
  row_index divisor;
  bool divisor_rows = false;
  bool divisor_null = false;
  if (right_->rewind()) {
    while (right_->next(row)) {
      divisor_rows = true;
      if (encode_columns(row, right_divisor_columns_, encoder, key)) {
        divisor.insert(key);
      } else {
        divisor_null = true;
      }
    }
  }
  // A row of s holding NULL combines with no X-part into a row of r.
  alg::row_cursor left_rows(*left_);
  if (divisor_null || !left_rows.rewind()) return;

  // r's rows are read as their bytes, from which the parts are copied.
  std::vector<const char*> starts;
  row_index groups;
  if (!divisor_rows) {
    while (const char* left_row = left_rows.next()) {
      // An X-part holding NULL equals no other, so each one is a row of its own.
      if (!row_store::project(left_row, quotient_columns_, starts, encoder, key)) {
        result_.append_encoded(key);
      } else if (const std::size_t known = groups.size(); groups.insert(key) == known) {
        result_.append_encoded(key);
      }
    }
    return;
  }
  std::vector<std::uint32_t> counts;  // by group: the distinct rows of s it meets
  number_set pairs;
  while (const char* left_row = left_rows.next()) {
    if (!row_store::project(left_row, left_divisor_columns_, starts, encoder, key)) continue;
    const std::uint32_t y = divisor.find(key);
    if (y == row_index::none) continue;
    if (!row_store::project(left_row, quotient_columns_, starts, encoder, key)) continue;
    const std::uint32_t group = groups.insert(key);
    if (group == counts.size()) counts.push_back(0);
    if (pairs.insert(std::uint64_t{group} << 32 | y)) ++counts[group];
  }
  for (std::uint32_t group = 0; group < counts.size(); ++group) {
    if (counts[group] == divisor.size()) result_.append_encoded(groups.row(group));
  }
}

void alg_divide::dot(std::ostream& out) const { dot_node_and_inputs(out, "divide"); }
