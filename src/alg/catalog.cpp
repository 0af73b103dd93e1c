/*
 * Maps relation names to relations kept inside shared relation data. Name lookup uses a linearly
 * probed table of entry indexes over a deque of entries. Each entry refers to its data by an index
 * into data_, which counts the entries that keep it. data_index_ finds that index from the data's
 * address, and the indexes of data that no entry keeps are reused.
 */
#include "alg/catalog.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace {

std::size_t hash_of(std::string_view name) { return std::hash<std::string_view>{}(name); }

}  // namespace

std::string_view catalog::name_of(std::uint32_t index) const {
  const entry& e = entries_[index];
  return data_[e.data].data->name(e.relation);
}

const std::uint32_t* catalog::find_slot(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  const std::size_t mask = slots_.size() - 1;
  // The mask needs slots_ to be a power of two, which grow keeps (16, then doubling). A probe
  // always meets a free slot in the end, because the table is never more than three quarters full.
  for (std::size_t at = hash_of(name) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = slots_[at];
    if (slot == 0) return nullptr;
    if (name_of(slot - 1) == name) return &slots_[at];
  }
}

std::unique_ptr<alg_cnst> catalog::find(std::string_view name) const {
  const std::uint32_t* slot = find_slot(name);
  if (slot == nullptr) return nullptr;
  const entry& e = entries_[*slot - 1];
  return std::make_unique<alg_cnst>(data_[e.data].data, e.relation);
}

std::uint32_t catalog::use(const std::shared_ptr<const relation_data>& data) {
  const auto [it, added] = data_index_.try_emplace(data.get(), 0);
  if (added) {
    if (free_data_.empty()) {
      it->second = static_cast<std::uint32_t>(data_.size());
      data_.emplace_back();
    } else {
      it->second = free_data_.back();
      free_data_.pop_back();
    }
    data_[it->second].data = data;
  }
  ++data_[it->second].entries;
  return it->second;
}

void catalog::release(std::uint32_t index) {
  data_use& used = data_[index];
  if (--used.entries > 0) return;
  data_index_.erase(used.data.get());
  used.data.reset();
  free_data_.push_back(index);
}

void catalog::assign(const alg_cnst& rel) {
  // The new data is taken before the old is released. A relation replaced by one from the same
  // data then never drops that data's count to zero on the way.
  const std::uint32_t data = use(rel.data());
  if (const std::uint32_t* slot = find_slot(rel.name_view())) {
    entry& e = entries_[*slot - 1];
    release(e.data);
    e = {data, rel.relation()};
    return;
  }
  // With 16 slots and 12 entries, 4 × 13 = 52 > 48, so the table doubles to 32. An empty table
  // grows to 16 at the first add.
  if (4 * (entries_.size() + 1) > 3 * slots_.size()) grow();
  entries_.push_back({data, rel.relation()});
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = hash_of(rel.name_view()) & mask;
  while (slots_[at] != 0) at = (at + 1) & mask;
  slots_[at] = static_cast<std::uint32_t>(entries_.size());
}

void catalog::grow() {
  std::vector<std::uint32_t> slots(std::max<std::size_t>(16, 2 * slots_.size()), 0);
  const std::size_t mask = slots.size() - 1;
  for (const std::uint32_t slot : slots_) {
    if (slot == 0) continue;
    std::size_t at = hash_of(name_of(slot - 1)) & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = slot;
  }
  slots_ = std::move(slots);
}

void catalog::for_each(const std::function<void(const alg_cnst&)>& visit) const {
  std::vector<std::uint32_t> order(entries_.size());
  std::iota(order.begin(), order.end(), 0u);
  // Entries are never removed, so every index in order names a live entry.
  std::sort(order.begin(), order.end(),
            [this](std::uint32_t a, std::uint32_t b) { return name_of(a) < name_of(b); });
  for (const std::uint32_t index : order) visit(relation(entries_[index]));
}
