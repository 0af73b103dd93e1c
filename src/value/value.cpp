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
  void* raw = std::malloc(offsetof(string_block, bytes) + s.size());
  if (raw == nullptr) throw std::bad_alloc();
  auto* block = static_cast<string_block*>(raw);
  block->refs = 1;
  block->len = static_cast<std::uint32_t>(s.size());
  std::memcpy(block->bytes, s.data(), s.size());
  tag_ = tag::big;
  std::memcpy(data_ + block_offset, &block, sizeof block);
}

value::value(const value& other) noexcept {
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  if (tag_ == tag::big) ++block()->refs;
}

value::value(value&& other) noexcept {
  std::memcpy(static_cast<void*>(this), &other, sizeof *this);
  other.tag_ = tag::null;
}

value& value::operator=(const value& other) noexcept {
  if (this == &other) return *this;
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
  return false;
}

bool value::operator==(const value& other) const noexcept {
  if (is_int() && other.is_int()) return as_int() == other.as_int();
  if (is_string() && other.is_string()) return as_string() == other.as_string();
  return false;
}

bool value::is_true() const noexcept {
  if (is_int()) return as_int() != 0;
  if (is_string()) return !as_string().empty();
  return false;
}

std::ostream& operator<<(std::ostream& out, const value& v) {
  switch (v.get_kind()) {
    case value::kind::null:
      return out << "NULL";
    case value::kind::integer:
      return out << v.as_int();
    case value::kind::string: {
      const std::string_view s = v.as_string();
      out.put('\'');
      out.write(s.data(), static_cast<std::streamsize>(s.size()));
      out.put('\'');
      return out;
    }
  }
  return out;
}

int compare_total(const value& a, const value& b) noexcept {
  const auto ka = a.get_kind();
  const auto kb = b.get_kind();
  if (ka != kb) return ka < kb ? -1 : 1;
  switch (ka) {
    case value::kind::null:
      return 0;
    case value::kind::integer:
      return a.as_int() < b.as_int() ? -1 : a.as_int() > b.as_int() ? 1 : 0;
    case value::kind::string:
      return a.as_string().compare(b.as_string());
  }
  return 0;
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
