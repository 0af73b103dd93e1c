#include "alg/row_store.h"

#include <algorithm>
#include <cstring>

// Encoding: a row is its value count (one byte, or 0xFF and four bytes), then each value as
// a tag byte and its payload: an integer's four bytes, a short string's one-byte length and
// bytes, a long string's four-byte length and bytes.
namespace {

enum : std::uint8_t { enc_null = 0, enc_int = 1, enc_short = 2, enc_long = 3 };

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

int kind_rank(std::uint8_t tag) { return tag == enc_long ? int{enc_short} : int{tag}; }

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

}  // namespace

void row_store::add_null() {
  scratch_ += static_cast<char>(enc_null);
  ++scratch_count_;
}

void row_store::add_int(std::int32_t i) {
  char bytes[1 + sizeof i];
  bytes[0] = static_cast<char>(enc_int);
  std::memcpy(bytes + 1, &i, sizeof i);
  scratch_.append(bytes, sizeof bytes);
  ++scratch_count_;
}

void row_store::add_string(std::string_view s) {
  if (s.size() < 256) {
    scratch_ += static_cast<char>(enc_short);
    scratch_ += static_cast<char>(static_cast<std::uint8_t>(s.size()));
  } else {
    const auto len = static_cast<std::uint32_t>(s.size());
    char bytes[1 + sizeof len];
    bytes[0] = static_cast<char>(enc_long);
    std::memcpy(bytes + 1, &len, sizeof len);
    scratch_.append(bytes, sizeof bytes);
  }
  scratch_.append(s);
  ++scratch_count_;
}

void row_store::add(const value& v) {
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

void row_store::end_row() {
  char head[5];
  std::size_t head_len = 1;
  if (scratch_count_ < 0xFF) {
    head[0] = static_cast<char>(scratch_count_);
  } else {
    head[0] = static_cast<char>(0xFF);
    std::memcpy(head + 1, &scratch_count_, sizeof scratch_count_);
    head_len = 5;
  }
  const std::size_t need = head_len + scratch_.size();
  if (need > free_left_) {
    const std::size_t size = std::max(chunk_size, need);
    chunks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    free_ = chunks_.back().get();
    free_left_ = size;
  }
  std::memcpy(free_, head, head_len);
  if (!scratch_.empty()) std::memcpy(free_ + head_len, scratch_.data(), scratch_.size());
  rows_.push_back(free_);
  free_ += need;
  free_left_ -= need;
}

void row_store::append(const tuple& row) {
  begin_row();
  for (const value& v : row) add(v);
  end_row();
}

void row_store::decode_row(const char* p, tuple& out) {
  const std::uint32_t count = read_count(p);
  out.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto tag = static_cast<std::uint8_t>(*p++);
    switch (tag) {
      case enc_null:
        out[i] = value();
        break;
      case enc_int:
        out[i] = value(static_cast<std::int32_t>(read_u32(p)));
        break;
      default:
        out[i] = value(read_string(tag, p));
        break;
    }
  }
}

int row_store::compare(const char* a, const char* b) {
  const std::uint32_t na = read_count(a);
  const std::uint32_t nb = read_count(b);
  const std::uint32_t n = std::min(na, nb);
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto ta = static_cast<std::uint8_t>(*a++);
    const auto tb = static_cast<std::uint8_t>(*b++);
    const int ra = kind_rank(ta);
    const int rb = kind_rank(tb);
    if (ra != rb) return ra < rb ? -1 : 1;
    if (ta == enc_null) continue;
    if (ta == enc_int) {
      const auto ia = static_cast<std::int32_t>(read_u32(a));
      const auto ib = static_cast<std::int32_t>(read_u32(b));
      if (ia != ib) return ia < ib ? -1 : 1;
      continue;
    }
    const int c = read_string(ta, a).compare(read_string(tb, b));
    if (c != 0) return c;
  }
  return na < nb ? -1 : na > nb ? 1 : 0;
}

bool row_store::equal(const char* a, const char* b) {
  const std::uint32_t na = read_count(a);
  if (na != read_count(b)) return false;
  for (std::uint32_t i = 0; i < na; ++i) {
    const auto ta = static_cast<std::uint8_t>(*a++);
    const auto tb = static_cast<std::uint8_t>(*b++);
    if (ta == enc_null || kind_rank(ta) != kind_rank(tb)) return false;
    if (ta == enc_int) {
      if (read_u32(a) != read_u32(b)) return false;
      continue;
    }
    if (read_string(ta, a) != read_string(tb, b)) return false;
  }
  return true;
}
