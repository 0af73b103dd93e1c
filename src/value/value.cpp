/*
 * Implements value's construction, copying and release, plus comparison, truth and printing.
 * Strings of up to 14 bytes are copied inline; longer ones go into a malloc'd block that copies
 * share through its reference count. Release frees that block when its last holder lets go.
 * Comparison and truth make NULL and mixed kinds never less, never equal and never true. Printing
 * goes through write_text with a stream adapter, and vm keeps name bindings in a map.
 */
#include "value/value.h"

#include <cstdlib>
#include <new>

value::value(std::string_view s) : value() {
  if (s.size() <= small_capacity) {
    tag_ = tag::small;
    len_ = static_cast<std::uint8_t>(s.size());
    if (!s.empty()) std::memcpy(data_, s.data(), s.size());
    return;
  }
  // The header up to bytes plus the string's length: bytes' one declared char is not counted, and
  // no terminating NUL is stored.
  void* raw = std::malloc(offsetof(string_block, bytes) + s.size());
  if (raw == nullptr) throw std::bad_alloc();
  auto* block = static_cast<string_block*>(raw);
  block->refs = 1;
  block->len = static_cast<std::uint32_t>(s.size());
  std::memcpy(block->bytes, s.data(), s.size());
  tag_ = tag::big;
  // data_ is a char array, so the block pointer is copied in as bytes at the aligned block_offset
  // rather than assigned.
  std::memcpy(data_ + block_offset, &block, sizeof block);
}

value::value(const value& other) noexcept {
  // A bitwise copy carries the tag, the inline bytes or the block pointer; for a block, the extra
  // holder is then counted.
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  if (tag_ == tag::big) ++block()->refs;
}

value::value(value&& other) noexcept {
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  // The source becomes NULL so that its destructor does not drop the count this value now holds.
  other.tag_ = tag::null;
}

value& value::operator=(const value& other) noexcept {
  if (this == &other) return *this;
  // The new share is counted before the old one is dropped, so a block both sides hold never
  // reaches zero in between.
  if (other.tag_ == tag::big) ++other.block()->refs;
  release();
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  return *this;
}

value& value::operator=(value&& other) noexcept {
  if (this == &other) return *this;
  release();
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  other.tag_ = tag::null;
  return *this;
}

void value::release() noexcept {
  if (tag_ == tag::big) {
    string_block* b = block();
    if (--b->refs == 0) std::free(b);
  }
  tag_ = tag::null;
}

bool value::operator<(const value& other) const noexcept {
  if (is_int() && other.is_int()) return as_int() < other.as_int();
  if (is_string() && other.is_string()) return as_string() < other.as_string();
  // Reached for NULL on either side and for an integer against a string.
  return false;
}

bool value::operator==(const value& other) const noexcept {
  if (is_int() && other.is_int()) return as_int() == other.as_int();
  if (is_string() && other.is_string()) return as_string() == other.as_string();
  return false;
}

bool value::is_true() const noexcept {
  if (is_int()) return as_int() != 0;
  // An empty string counts as false, like 0.
  if (is_string()) return !as_string().empty();
  return false;
}

namespace {

// write_text's output side for a stream.
struct stream_text {
  std::ostream& out;
  void add(char c) { out.put(c); }
  void add(std::string_view s) { out.write(s.data(), static_cast<std::streamsize>(s.size())); }
  void add_int(std::int32_t i) { out << i; }
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const value& v) {
  stream_text text{out};
  write_text(text, view_of(v));
  return out;
}

void vm::set(const std::string& name, const value& v) {
  auto it = bindings_.find(name);
  if (it == bindings_.end()) {
    bindings_.emplace(name, v);
  } else {
    it->second = v;
  }
}

value vm::get(const std::string& name) const {
  auto it = bindings_.find(name);
  return it == bindings_.end() ? value() : it->second;
}
