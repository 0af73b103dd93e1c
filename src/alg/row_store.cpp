#include "alg/row_store.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum : std::uint8_t {
  enc_null = 0,
  enc_int1 = 1,
  enc_int2 = 2,
  enc_int3 = 3,
  enc_int4 = 4,
  enc_short = 5,
  enc_long = 6,
};

bool is_int(std::uint8_t tag) { return tag >= enc_int1 && tag <= enc_int4; }

std::uint32_t read_u32(const char*& p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

std::uint32_t read_count(const char*& p) {
  const auto first = static_cast<std::uint8_t>(*p++);
  return first == 0xFF ? read_u32(p) : first;
}

std::int32_t read_int(std::uint8_t tag, const char*& p) {
  const unsigned bytes = tag;  // enc_intN holds N bytes
  // Four bytes are read whatever N is (every encoded row is followed by row_slack readable
  // bytes); little-endian, the bytes past the integer land on top and are shifted out.
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
  p += bytes;
  const unsigned shift = 32 - 8 * bytes;  // sign-extend from the top byte stored
  return static_cast<std::int32_t>(v << shift) >> shift;
}

std::string_view read_string(std::uint8_t tag, const char*& p) {
  std::uint32_t len;
  if (tag == enc_short) {
    len = static_cast<std::uint8_t>(*p++);
  } else {
    len = read_u32(p);
  }
  std::string_view s(p, len);
  p += len;
  return s;
}

void skip_value(std::uint8_t tag, const char*& p) {
  if (is_int(tag)) {
    p += tag;
  } else if (tag != enc_null) {
    read_string(tag, p);
  }
}

// Reads one value (tag and payload) and moves p past it.
value_view read_value(const char*& p) {
  const auto tag = static_cast<std::uint8_t>(*p++);
  if (is_int(tag)) return {value::kind::integer, read_int(tag, p), {}};
  if (tag == enc_null) return {};
  return {value::kind::string, 0, read_string(tag, p)};
}

}  // namespace

namespace {

// size bytes aligned to a huge page, in huge pages where the system allows.
// REQUIRES: size is a multiple of the huge page size.
char* map_huge(std::size_t size) {
  constexpr std::size_t huge = std::size_t{1} << 21;
  void* raw =
      mmap(nullptr, size + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const auto aligned = (start + huge - 1) & ~(huge - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (aligned + size < start + size + huge) {
    munmap(reinterpret_cast<void*>(aligned + size), start + huge - aligned);
  }
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<char*>(aligned);
}

}  // namespace

void row_encoder::add_null() {
  *room(1) = static_cast<char>(enc_null);
  ++len_;
  ++count_;
}

void row_encoder::add_int(std::int32_t i) {
  std::uint8_t tag = enc_int4;
  if (i >= -128 && i < 128) {
    tag = enc_int1;
  } else if (i >= -32768 && i < 32768) {
    tag = enc_int2;
  } else if (i >= -8388608 && i < 8388608) {
    tag = enc_int3;
  }
  char* at = room(5);
  at[0] = static_cast<char>(tag);
  const auto u = static_cast<std::uint32_t>(i);
  std::memcpy(at + 1, &u, sizeof u);  // little-endian: the low bytes come first
  len_ += 1 + std::size_t{tag};
  ++count_;
}

void row_encoder::add_string(std::string_view s) {
  char* at = room(5 + s.size());
  char* const start = at;
  if (s.size() < 256) {
    at[0] = static_cast<char>(enc_short);
    at[1] = static_cast<char>(static_cast<std::uint8_t>(s.size()));
    at += 2;
  } else {
    const auto len = static_cast<std::uint32_t>(s.size());
    at[0] = static_cast<char>(enc_long);
    std::memcpy(at + 1, &len, sizeof len);
    at += 5;
  }
  if (!s.empty()) std::memcpy(at, s.data(), s.size());
  len_ += static_cast<std::size_t>(at - start) + s.size();
  ++count_;
}

void row_encoder::add(const value& v) {
  switch (v.get_kind()) {
    case value::kind::null:
      add_null();
      break;
    case value::kind::integer:
      add_int(v.as_int());
      break;
    case value::kind::string:
      add_string(v.as_string());
      break;
  }
}

void row_encoder::add_encoded(std::string_view value_bytes) {
  std::memcpy(room(value_bytes.size()), value_bytes.data(), value_bytes.size());
  len_ += value_bytes.size();
  ++count_;
}

std::string_view row_encoder::finish() {
  if (bytes_.size() < len_ + row_slack) bytes_.resize(len_ + row_slack);
  std::size_t start = head_room - 1;
  if (count_ < 0xFF) {
    bytes_[start] = static_cast<char>(count_);
  } else {
    start = 0;
    bytes_[0] = static_cast<char>(0xFF);
    std::memcpy(bytes_.data() + 1, &count_, sizeof count_);
  }
  return {bytes_.data() + start, len_ - start};
}

void row_store::store(std::string_view row) {
  const std::size_t need = row.size();
  if (used_ + need + row_slack > limit_) {
    // A new block at the next slot boundary, of as many slots as the row needs.
    const std::size_t slots =
        std::max<std::size_t>(1, (need + row_slack + slot_size - 1) / slot_size);
    std::size_t size = slots * slot_size;
    if (slots == 1) {
      std::size_t small = std::max(first_block_size, 2 * block_size_);
      while (small < need + row_slack) small *= 2;
      size = std::min(size, small);
    }
    block_size_ = size;
    if (size < slot_size) {
      void* raw = std::malloc(size);
      if (raw == nullptr) throw std::bad_alloc();
      blocks_.emplace_back(static_cast<char*>(raw), free_block{});
    } else {
      blocks_.emplace_back(map_huge(size), free_block{size});
    }
    for (std::size_t k = 0; k < slots; ++k) slots_.push_back(blocks_.back().get() + k * slot_size);
    used_ = static_cast<std::uint64_t>(slots_.size() - slots) << slot_bits;
    limit_ = used_ + size;
  }
  if ((used_ >> 32) != high_.size()) high_.push_back(offsets_.size());
  std::memcpy(slots_[used_ >> slot_bits] + (used_ & slot_mask), row.data(), need);
  if (offsets_.size() == offsets_.capacity()) grow_advised(offsets_);
  offsets_.push_back(static_cast<std::uint32_t>(used_));
  used_ += need;
}

void advise_huge_pages(void* data, std::size_t size) {
  constexpr std::uintptr_t huge = std::uintptr_t{1} << 21;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
  if (begin < end) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void row_store::free_block::operator()(char* p) const {
  if (mapped_size > 0) {
    munmap(p, mapped_size);
  } else {
    std::free(p);
  }
}

void row_store::shrink_to_fit() {
  encoder_.shrink_to_fit();
  // Copying millions of offsets to save a few percent of them would cost more than it gives.
  if (offsets_.capacity() - offsets_.size() > offsets_.size() / 4) offsets_.shrink_to_fit();
  slots_.shrink_to_fit();
  blocks_.shrink_to_fit();
}

void row_store::pop_back() {
  used_ = high_.empty() ? offsets_.back() : full_offset(offsets_.size() - 1);
  if (!high_.empty() && high_.back() == offsets_.size() - 1) high_.pop_back();
  offsets_.pop_back();
}

std::uint64_t row_store::full_offset(std::size_t i) const {
  const auto high =
      static_cast<std::uint64_t>(std::upper_bound(high_.begin(), high_.end(), i) - high_.begin());
  return (high << 32) | offsets_[i];
}

void row_store::decode_row(const char* p, tuple& out) {
  const std::uint32_t count = read_count(p);
  out.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const value_view v = read_value(p);
    switch (v.kind) {
      case value::kind::null:
        out[i].set_null();
        break;
      case value::kind::integer:
        out[i].set_int(v.number);
        break;
      case value::kind::string:
        out[i].set_string(v.bytes);
        break;
    }
  }
}

void row_store::append_text(const char* p, line_buffer& line) {
  const std::uint32_t count = read_count(p);
  for (std::uint32_t i = 0; i < count; ++i) {
    if (i > 0) line.add(',');
    write_text(line, read_value(p));
  }
}

std::size_t row_store::encoded_size(const char* row) {
  const char* p = row;
  const std::uint32_t count = read_count(p);
  for (std::uint32_t i = 0; i < count; ++i) skip_value(static_cast<std::uint8_t>(*p++), p);
  return static_cast<std::size_t>(p - row);
}

int row_store::compare(const char* a, const char* b) {
  const std::uint32_t na = read_count(a);
  const std::uint32_t nb = read_count(b);
  const std::uint32_t n = std::min(na, nb);
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto ta = static_cast<std::uint8_t>(*a);
    const auto tb = static_cast<std::uint8_t>(*b);
    // Two integers or two strings, the frequent pairs, are compared as compare_views compares
    // them, without building views.
    if (is_int(ta) && is_int(tb)) {
      ++a;
      ++b;
      const std::int32_t ia = read_int(ta, a);
      const std::int32_t ib = read_int(tb, b);
      if (ia != ib) return ia < ib ? -1 : 1;
      continue;
    }
    if (ta >= enc_short && tb >= enc_short) {
      ++a;
      ++b;
      const int c = read_string(ta, a).compare(read_string(tb, b));
      if (c != 0) return c;
      continue;
    }
    const int c = compare_views(read_value(a), read_value(b));
    if (c != 0) return c;
  }
  return na < nb ? -1 : na > nb ? 1 : 0;
}

// One pass over both rows. A value has one encoding, so equal values have equal bytes.
bool row_store::equal(const char* a, const char* b) {
  const std::uint32_t count = read_count(a);
  if (read_count(b) != count) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto tag = static_cast<std::uint8_t>(*a++);
    if (tag == enc_null || static_cast<std::uint8_t>(*b++) != tag) return false;
    const char* value_a = a;
    const char* value_b = b;
    skip_value(tag, a);
    skip_value(tag, b);
    const auto size = static_cast<std::size_t>(a - value_a);
    if (static_cast<std::size_t>(b - value_b) != size || std::memcmp(value_a, value_b, size) != 0)
      return false;
  }
  return true;
}

bool row_store::has_null(const char* row) {
  const char* p = row;
  const std::uint32_t count = read_count(p);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto tag = static_cast<std::uint8_t>(*p++);
    if (tag == enc_null) return true;
    skip_value(tag, p);
  }
  return false;
}

std::uint64_t row_store::hash(const char* row) {
  const std::size_t size = encoded_size(row);
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a, then a final mix
  for (std::size_t i = 0; i < size; ++i) {
    h ^= static_cast<unsigned char>(row[i]);
    h *= 0x100000001b3ull;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  return h;
}

// The key is the big-endian number of the first eight bytes of a text that sorts like the row
// (compare_views, position by position): per value its kind's rank plus one, then an integer's
// four bytes with the sign bit flipped, or a string's bytes. Building stops at the row's end
// (zero bytes follow, which sort first, as the shorter row does) and after a string that ends
// inside the key.
std::uint64_t row_store::sort_key(const char* row) {
  unsigned char key[8] = {};
  std::size_t k = 0;
  const char* p = row;
  const std::uint32_t count = read_count(p);
  for (std::uint32_t i = 0; i < count && k < 8; ++i) {
    const value_view v = read_value(p);
    key[k++] = static_cast<unsigned char>(1 + static_cast<int>(v.kind));
    if (v.kind == value::kind::integer) {
      const std::uint32_t u = static_cast<std::uint32_t>(v.number) ^ 0x80000000u;
      for (int shift = 24; shift >= 0 && k < 8; shift -= 8) {
        key[k++] = static_cast<unsigned char>(u >> shift);
      }
    } else if (v.kind == value::kind::string) {
      for (std::size_t j = 0; j < v.bytes.size() && k < 8; ++j) {
        key[k++] = static_cast<unsigned char>(v.bytes[j]);
      }
      break;  // what follows a string cannot be placed without knowing where it ended
    }
  }
  std::uint64_t v = 0;
  for (const unsigned char byte : key) v = (v << 8) | byte;
  return v;
}

bool row_store::project(const char* row, const std::vector<int>& positions,
                        std::vector<const char*>& starts, row_encoder& encoder, const char*& out) {
  const char* p = row;
  const std::uint32_t count = read_count(p);
  // Only the values up to the last one wanted are looked at.
  std::size_t read = 0;
  for (const int position : positions)
    read = std::max(read, static_cast<std::size_t>(position) + 1);
  read = std::min(read, std::size_t{count});
  if (starts.size() < read + 1) starts.resize(read + 1);
  for (std::size_t i = 0; i < read; ++i) {
    starts[i] = p;
    skip_value(static_cast<std::uint8_t>(*p++), p);
  }
  starts[read] = p;
  bool complete = true;
  encoder.begin();
  for (const int position : positions) {
    const auto at = static_cast<std::size_t>(position);
    if (at < read && static_cast<std::uint8_t>(*starts[at]) != enc_null) {
      encoder.add_encoded({starts[at], static_cast<std::size_t>(starts[at + 1] - starts[at])});
    } else {
      encoder.add_null();
      complete = false;
    }
  }
  out = encoder.finish().data();
  return complete;
}
