// Compact, append-only storage for rows: each row is encoded into a few bytes of a chunked
// arena and found through a four-byte offset, so a million rows cost about twenty megabytes
// and no heap object per value.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

// Collects the text of rows and writes it with one call, which keeps printing a large table
// cheap. The output side of write_text.
class line_buffer {
 public:
  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  void add(char c) { *room(1) = c, ++size_; }
  void add(std::string_view s) {
    if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
    size_ += s.size();
  }
  void add_int(std::int32_t i) {
    char* at = room(12);
    size_ = static_cast<std::size_t>(std::to_chars(at, at + 12, i).ptr - bytes_.data());
  }
  std::string_view text() const { return {bytes_.data(), size_}; }
  void write_to(std::ostream& out) const {
    out.write(bytes_.data(), static_cast<std::streamsize>(size_));
  }

 private:
  char* room(std::size_t n) {
    if (size_ + n > bytes_.size()) bytes_.resize(std::max(2 * bytes_.size(), size_ + n));
    return bytes_.data() + size_;
  }

  std::vector<char> bytes_ = std::vector<char>(256);
  std::size_t size_ = 0;
};

// Asks the system to back [data, data + size) with huge pages where whole ones fit: large
// row arrays then cost far fewer page faults.
void advise_huge_pages(void* data, std::size_t size);

// Doubles v's room, asking for huge pages before the room is first touched: a vector of
// millions of entries then costs a few page faults instead of thousands.
template <class T>
void grow_advised(std::vector<T>& v) {
  std::vector<T> bigger;
  bigger.reserve(std::max<std::size_t>(16, 2 * v.capacity()));
  advise_huge_pages(bigger.data(), bigger.capacity() * sizeof(T));
  bigger.assign(v.begin(), v.end());
  v.swap(bigger);
}

// Readable bytes after every encoded row, so that an integer is read with one four-byte load.
inline constexpr std::size_t row_slack = 3;

// Builds the encoded form of one row: begin, one add per value, then finish. The encoding: the
// value count (one byte, or 0xFF and four bytes), then each value as a tag byte and its payload:
// an integer in the fewest of 1, 2, 3 or 4 bytes that hold it, a short string's one-byte length
// and bytes, a long string's four-byte length and bytes. The encoding of a value is unique, so
// equal rows have equal bytes.
class row_encoder {
 public:
  void begin() {
    len_ = head_room;
    count_ = 0;
  }
  void add_null();
  void add_int(std::int32_t i);
  void add_string(std::string_view s);
  void add(const value& v);
  // Adds one value given as its encoded bytes, as row_store::project reads them from a row.
  void add_encoded(std::string_view value_bytes);
  // The row built since begin; the bytes stay valid until the next begin.
  std::string_view finish();
  // The encoded form of row, valid until the next begin.
  std::string_view encode(const tuple& row) {
    begin();
    for (const value& v : row) add(v);
    return finish();
  }
  // Gives back the room kept for the next row.
  void shrink_to_fit() { std::vector<char>().swap(bytes_); }

 private:
  // Room before the values for the longest value count.
  static constexpr std::size_t head_room = 5;

  // Room for n more bytes; the caller then adds what it wrote to len_.
  char* room(std::size_t n) {
    if (len_ + n > bytes_.size())
      bytes_.resize(std::max({std::size_t{256}, 2 * bytes_.size(), len_ + n}));
    return bytes_.data() + len_;
  }

  std::vector<char> bytes_;
  std::size_t len_ = head_room;
  std::uint32_t count_ = 0;
};

class row_store {
 public:
  row_store() = default;
  row_store(const row_store&) = delete;
  row_store& operator=(const row_store&) = delete;
  row_store(row_store&&) = default;
  row_store& operator=(row_store&&) = default;

  // Building one row: begin_row, then one add per value, then end_row.
  void begin_row() { encoder_.begin(); }
  void add_null() { encoder_.add_null(); }
  void add_int(std::int32_t i) { encoder_.add_int(i); }
  void add_string(std::string_view s) { encoder_.add_string(s); }
  void add(const value& v) { encoder_.add(v); }
  void end_row() { store(encoder_.finish()); }
  void append(const tuple& row) { store(encoder_.encode(row)); }
  // Appends a copy of an encoded row.
  void append_encoded(const char* row) { store({row, encoded_size(row)}); }

  std::size_t size() const { return offsets_.size(); }
  bool empty() const { return offsets_.empty(); }
  // The encoded form of row i, for compare, equal, hash and sort_key.
  const char* row_data(std::size_t i) const {
    const std::uint64_t at = high_.empty() ? offsets_[i] : full_offset(i);
    return slots_[at >> slot_bits] + (at & slot_mask);
  }
  // Overwrites out with the values of row i.
  void decode(std::size_t i, tuple& out) const { decode_row(row_data(i), out); }
  // Removes the last row.
  // REQUIRES: !empty().
  void pop_back();
  // Gives back the memory kept for rows still to come; rows can still be added afterwards.
  void shrink_to_fit();
  // Hints that row i will be decoded soon: first its offset, a little later its bytes.
  void prefetch_offset(std::size_t i) const { __builtin_prefetch(&offsets_[i]); }
  void prefetch_row(std::size_t i) const { __builtin_prefetch(row_data(i)); }
  // The number of bytes of row i.
  std::size_t row_size(std::size_t i) const { return encoded_size(row_data(i)); }

  // The functions on encoded rows: the one home of the row order, row equality and a row's text.
  static void decode_row(const char* row, tuple& out);
  // Adds the row's text as a table line shows it: the values (write_text) joined by ",".
  static void append_text(const char* row, line_buffer& line);
  static std::size_t encoded_size(const char* row);
  // The row order: position by position by compare_views, then the shorter row first.
  // Returns <0, 0 or >0.
  static int compare(const char* a, const char* b);
  // Same length and every value equal by value equality: a row holding NULL equals no row.
  static bool equal(const char* a, const char* b);
  // Whether the row holds a NULL, which makes it equal to no row.
  static bool has_null(const char* row);
  // A hash of the row's bytes; equal rows have equal bytes.
  static std::uint64_t hash(const char* row);
  // An order-preserving summary of the row's first bytes of value: rows whose keys differ
  // compare as their keys do.
  static std::uint64_t sort_key(const char* row);
  // Encodes with encoder the values of row at positions, in that order (NULL for a position the
  // row does not have), copying their bytes; out points at the result, valid until the
  // encoder's next begin. starts is room for the places of the row's values. Returns whether
  // none of the values is NULL, that is, whether the result can equal another row.
  static bool project(const char* row, const std::vector<int>& positions,
                      std::vector<const char*>& starts, row_encoder& encoder, const char*& out);

 private:
  static constexpr unsigned slot_bits = 21;
  // Blocks start small and double up to a slot, so that a small relation costs little memory.
  static constexpr std::size_t first_block_size = 64;
  static constexpr std::size_t slot_size = std::size_t{1} << slot_bits;
  static constexpr std::uint64_t slot_mask = slot_size - 1;

  std::uint64_t full_offset(std::size_t i) const;

  // Copies an encoded row into the arena.
  void store(std::string_view row);

  row_encoder encoder_;
  // The arena is a sequence of slots of slot_size bytes; a row longer than a slot gets a block
  // of several consecutive slots. A row never straddles two blocks.
  // Frees a block: unmaps it when it was mapped in huge pages, else returns it to the heap.
  struct free_block {
    std::size_t mapped_size = 0;
    void operator()(char* p) const;
  };
  std::vector<std::unique_ptr<char[], free_block>> blocks_;
  std::vector<char*> slots_;
  std::uint64_t used_ = 0;      // arena offset of the next free byte
  std::uint64_t limit_ = 0;     // end of the current block
  std::size_t block_size_ = 0;  // size of the current block
  // Row offsets are increasing: their low 32 bits are stored, and high_ lists the first row
  // of each further 4 GiB of arena.
  std::vector<std::uint32_t> offsets_;
  std::vector<std::size_t> high_;
};

// Consecutive rows of a row_store, numbered from 0: the rows of one stored relation, which may
// share a store with other relations. Valid while the store lives and the rows do not change.
class row_span {
 public:
  row_span() = default;
  // Every row the store holds now.
  explicit row_span(const row_store& store) : row_span(store, 0, store.size()) {}
  row_span(const row_store& store, std::size_t first, std::size_t size)
      : store_(&store), first_(first), size_(size) {}

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* row_data(std::size_t i) const { return store_->row_data(first_ + i); }
  void decode(std::size_t i, tuple& out) const { store_->decode(first_ + i, out); }
  void prefetch_offset(std::size_t i) const { store_->prefetch_offset(first_ + i); }
  void prefetch_row(std::size_t i) const { store_->prefetch_row(first_ + i); }

 private:
  const row_store* store_ = nullptr;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
};
