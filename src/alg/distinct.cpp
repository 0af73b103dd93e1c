#include "alg/distinct.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "dot/dot.h"
#include "input/diag.h"

std::unique_ptr<alg::root> alg_sort::clone() const {
  return std::make_unique<alg_sort>(input_->clone(), drop_duplicates_);
}

namespace {

// The rows of a store without repeats, for dropping a duplicate as soon as it is read: open
// addressing over row indexes, each slot also holding 32 bits of the row's hash so that most
// probes need not look at the row.
class row_set {
 public:
  explicit row_set(const row_store& rows) : rows_(rows), slots_(1024, 0) {}

  // Adds the store's last row unless an equal row is already in the set; returns whether it
  // was added.
  bool insert_last() {
    const std::size_t row = rows_.size() - 1;
    const std::uint64_t h = row_store::hash(rows_.row_data(row));
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const std::uint64_t slot = slots_[i];
      if (slot == 0) {
        slots_[i] = (std::uint64_t{tag} << 32) | (row + 1);
        if (++count_ * 2 > slots_.size()) grow();
        return true;
      }
      if ((slot >> 32) == tag &&
          row_store::equal(rows_.row_data((slot & 0xFFFFFFFFu) - 1), rows_.row_data(row))) {
        return false;
      }
    }
  }

 private:
  void grow() {
    std::vector<std::uint64_t> old(slots_.size() * 2, 0);
    old.swap(slots_);
    for (const std::uint64_t slot : old) {
      if (slot == 0) continue;
      const std::uint64_t h = row_store::hash(rows_.row_data((slot & 0xFFFFFFFFu) - 1));
      std::size_t i = h & (slots_.size() - 1);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = slot;
    }
  }

  const row_store& rows_;
  std::vector<std::uint64_t> slots_;
  std::size_t count_ = 0;
};

// Byte `byte` of an entry's 64-bit key, counted from the most significant.
template <class Entry>
unsigned key_byte(const Entry& e, int byte) {
  const std::uint32_t half = byte < 4 ? e.key_high : e.key_low;
  return (half >> (24 - 8 * (byte % 4))) & 0xFFu;
}

// Sorts entries whose keys agree on every byte before `byte`: in place, by the next key byte
// (American flag sort), down to runs too small to be worth it, which `less` sorts. Unlike a
// comparison sort, the work grows with the key bytes that differ, not with log n; unlike a
// radix sort into a second array, it needs no memory beyond the entries.
template <class Entry, class Less>
void radix_sort(Entry* first, Entry* last, int byte, const Less& less) {
  constexpr std::ptrdiff_t small = 48;
  for (;;) {
    if (last - first <= small || byte == 8) {
      std::sort(first, last, less);
      return;
    }
    std::size_t count[256] = {};
    for (const Entry* e = first; e != last; ++e) ++count[key_byte(*e, byte)];
    if (count[key_byte(*first, byte)] == static_cast<std::size_t>(last - first)) {
      ++byte;  // one bucket holds everything: nothing to move at this byte
      continue;
    }
    std::size_t head[256];
    std::size_t end[256];
    std::size_t at = 0;
    for (int b = 0; b < 256; ++b) {
      head[b] = at;
      at += count[b];
      end[b] = at;
    }
    // Every entry is swapped straight into the bucket it belongs to.
    for (unsigned b = 0; b < 256; ++b) {
      while (head[b] < end[b]) {
        Entry moving = first[head[b]];
        unsigned d = key_byte(moving, byte);
        while (d != b) {
          std::swap(moving, first[head[d]++]);
          d = key_byte(moving, byte);
        }
        first[head[b]++] = moving;
      }
    }
    std::size_t start = 0;
    for (int b = 0; b < 256; ++b) {
      if (count[b] > 1) radix_sort(first + start, first + start + count[b], byte + 1, less);
      start += count[b];
    }
    return;
  }
}

}  // namespace

void alg_sort::collect_input() {
  if (input_rows_.rewind()) read_input();
  rows_ = row_span(own_rows_);
}

void alg_sort::read_input() {
  // Dropping duplicates while reading pays when they are many (a projection to few columns);
  // when the first rows show few, the set is given up, and the unique node drops the rest.
  std::unique_ptr<row_set> seen;
  if (drop_duplicates_) seen = std::make_unique<row_set>(own_rows_);
  std::size_t read = 0;
  std::size_t dropped = 0;
  while (const char* row = input_rows_.next()) {
    own_rows_.append_encoded(row);
    ++read;
    if (!seen) continue;
    if (!row_store::has_null(own_rows_.row_data(own_rows_.size() - 1)) && !seen->insert_last()) {
      own_rows_.pop_back();
      ++dropped;
    }
    if (read % 65536 == 0 && dropped * 2 < read) seen.reset();
  }
}

void row_order::reserve(std::size_t n) {
  entries_.reserve(n);
  advise_huge_pages(entries_.data(), n * sizeof(entry));
}

void row_order::add(const row_span& rows, std::uint32_t i) {
  const std::uint64_t key = row_store::sort_key(rows.row_data(i));
  entries_.push_back({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), i});
}

void row_order::add_all(const row_span& rows) {
  const std::size_t first = entries_.size();
  reserve(first + rows.size());
  entries_.resize(first + rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::uint64_t key = row_store::sort_key(rows.row_data(i));
    entries_[first + i] = {static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key),
                           static_cast<std::uint32_t>(i)};
  }
}

void row_order::sort(const row_span& rows) {
  radix_sort(entries_.data(), entries_.data() + entries_.size(), 0,
             [&rows](const entry& a, const entry& b) {
               if (a.key_high != b.key_high) return a.key_high < b.key_high;
               if (a.key_low != b.key_low) return a.key_low < b.key_low;
               return row_store::compare(rows.row_data(a.row), rows.row_data(b.row)) < 0;
             });
}

bool alg_sort::rewind() {
  if (pending_) {
    pending_ = false;
    stream_ = input_->is_sorted() || input_->request_sorted();
    if (!stream_) {
      if (const row_span* stored = input_->stored_rows()) {
        rows_ = *stored;
      } else {
        collect_input();
      }
      order_.add_all(rows_);
      order_.sort(rows_);
    }
  }
  if (stream_) return input_rows_.rewind();
  position_ = 0;
  return !order_.empty();
}

// Rows passed through from an input that hands out values are not encoded and decoded on the
// way.
bool alg_sort::next(tuple& out) {
  if (stream_ && !input_->encoded_rows()) return input_->next(out);
  return next_decoded(out);
}

const char* alg_sort::next_encoded() {
  if (stream_) return input_rows_.next();
  if (position_ >= order_.size()) return nullptr;
  return order_.row(rows_, position_++);
}

void alg_sort::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "sort");
  alg::dot_edge(*this, out, *input_);
}

std::unique_ptr<alg::root> alg_unique::clone() const {
  return std::make_unique<alg_unique>(input_->clone());
}

bool alg_unique::rewind() {
  previous_ = nullptr;
  checks_order_ = input_->is_sorted();
  return input_rows_.rewind();
}

namespace {

[[noreturn]] void out_of_order(const alg::root& input) {
  diag("alg: unique: " + quoted(input.name()) + " promised sorted rows and broke the promise");
  std::abort();
}

}  // namespace

// Over sorted rows one comparison serves both purposes; equality is asked only of rows that
// order the same.
bool alg_unique::repeats(const char* previous, const char* row) const {
  if (!checks_order_) return row_store::equal(row, previous);
  const int order = row_store::compare(previous, row);
  if (order > 0) out_of_order(*input_);
  return order == 0 && row_store::equal(row, previous);
}

// Equal rows have equal bytes, so a dropped row serves as the previous one as well as the row it
// repeats; keeping the row read last is what the cursor allows.
bool alg_unique::passes(const char* row) {
  const bool repeat = row != nullptr && previous_ != nullptr && repeats(previous_, row);
  previous_ = row;
  return !repeat;
}

const char* alg_unique::next_encoded() {
  for (;;) {
    const char* row = input_rows_.next();
    if (passes(row)) return row;
  }
}

bool alg_unique::next(tuple& out) {
  if (input_->encoded_rows()) return next_decoded(out);
  for (;;) {
    if (!input_->next(out)) {
      previous_ = nullptr;
      return false;
    }
    turn_ ^= 1;
    if (passes(scratch_[turn_].encode(out).data())) return true;
  }
}

void alg_unique::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "unique");
  alg::dot_edge(*this, out, *input_);
}

alg_distinct::alg_distinct(std::unique_ptr<alg::root> plan_input)
    : proxy(nullptr), plan_input_(plan_input.get()) {
  input_ = std::make_unique<alg_unique>(std::make_unique<alg_sort>(std::move(plan_input), true));
}

std::unique_ptr<alg::root> alg_distinct::clone() const {
  return std::make_unique<alg_distinct>(plan_input_->clone());
}

void alg_distinct::dot(std::ostream& out) const {
  alg::dot_node(*this, out, "distinct");
  alg::dot_edge(*this, out, *plan_input_);
}
