/*
 * Implements row_index as a linear-probing hash table and encodes chosen columns of a row for
 * lookup. insert grows the slot table before it passes half full, then probes with slot_of and, on
 * an empty slot, stores the row and its hash under the next id. find probes the same way but never
 * adds.
 */
#include "alg/row_index.h"

std::size_t row_index::slot_of(const char* row, std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  // The probe ends because insert always leaves at least half the slots empty; hashes are compared
  // before bytes to skip most row comparisons.
  for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
    const std::uint32_t id = slots_[at];
    if (id == none || (hashes_[id] == hash && row_store::equal(rows_.row_data(id), row))) {
      return at;
    }
  }
}

void row_index::grow() {
  std::vector<std::uint32_t> slots(slots_.empty() ? 64 : 2 * slots_.size(), none);
  const std::size_t mask = slots.size() - 1;
  // Rehashing reads only the stored hashes, never the rows.
  for (std::uint32_t id = 0; id < hashes_.size(); ++id) {
    std::size_t at = hashes_[id] & mask;
    while (slots[at] != none) at = (at + 1) & mask;
    slots[at] = id;
  }
  slots_ = std::move(slots);
}

std::uint32_t row_index::insert(const char* row) {
  // At most half the slots are used, so a probe ends soon.
  if (2 * (hashes_.size() + 1) > slots_.size()) grow();
  const std::uint64_t hash = row_store::hash(row);
  const std::size_t at = slot_of(row, hash);
  if (slots_[at] == none) {
    slots_[at] = static_cast<std::uint32_t>(hashes_.size());
    hashes_.push_back(hash);
    rows_.append_encoded(row);
  }
  return slots_[at];
}

std::uint32_t row_index::find(const char* row) const {
  if (slots_.empty()) return none;
  return slots_[slot_of(row, row_store::hash(row))];
}

bool encode_columns(const tuple& row, const std::vector<int>& positions, row_encoder& encoder,
                    const char*& out) {
  bool complete = true;
  encoder.begin();
  for (const int position : positions) {
    const auto at = static_cast<std::size_t>(position);
    // A missing position counts as NULL, so the key can match nothing.
    if (at < row.size() && !row[at].is_null()) {
      encoder.add(row[at]);
    } else {
      encoder.add_null();
      complete = false;
    }
  }
  out = encoder.finish().data();
  return complete;
}
