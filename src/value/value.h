// The scalar value (NULL, 32-bit integer or byte string), rows and name bindings.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// A value is 16 bytes: strings of up to 14 bytes live inline, longer ones in an immutable,
// reference-counted block. Copies share that block; since nothing ever writes into a string
// after it is made, every copy still behaves as if it owned its own text.
class alignas(8) value {
 public:
  enum class kind : std::uint8_t { null, integer, string };

  value() noexcept = default;
  explicit value(std::int32_t i) noexcept : tag_(tag::integer) { store_int(i); }
  explicit value(std::string_view s);
  explicit value(const std::string& s) : value(std::string_view(s)) {}
  explicit value(const char* s) : value(std::string_view(s)) {}

  value(const value& other) noexcept;
  value(value&& other) noexcept;
  value& operator=(const value& other) noexcept;
  value& operator=(value&& other) noexcept;
  ~value() { release(); }

  // Overwrite the value in place, cheaper than assigning a new one.
  void set_null() noexcept { release(); }
  void set_int(std::int32_t i) noexcept {
    release();
    tag_ = tag::integer;
    store_int(i);
  }
  void set_string(std::string_view s) {
    if (s.size() <= small_capacity) {
      release();
      tag_ = tag::small;
      len_ = static_cast<std::uint8_t>(s.size());
      if (!s.empty()) std::memcpy(data_, s.data(), s.size());
    } else {
      *this = value(s);
    }
  }

  kind get_kind() const noexcept {
    return tag_ == tag::null ? kind::null : tag_ == tag::integer ? kind::integer : kind::string;
  }
  bool is_null() const noexcept { return tag_ == tag::null; }
  bool is_int() const noexcept { return tag_ == tag::integer; }
  bool is_string() const noexcept { return tag_ >= tag::small; }
  // REQUIRES: is_int().
  std::int32_t as_int() const noexcept {
    std::int32_t i;
    std::memcpy(&i, data_ + int_offset, sizeof i);
    return i;
  }
  // REQUIRES: is_string(). The view lives as long as this value is not changed.
  std::string_view as_string() const noexcept {
    if (tag_ == tag::small) return {data_, len_};
    const string_block* b = block();
    return {b->bytes, b->len};
  }

  // Values of different kinds are never ordered, and NULL is not less than anything.
  bool operator<(const value& other) const noexcept;
  // NULL equals nothing, not even NULL; different kinds are never equal.
  bool operator==(const value& other) const noexcept;
  bool is_true() const noexcept;

 private:
  enum class tag : std::uint8_t { null, integer, small, big };
  struct string_block {
    std::uint32_t refs;
    std::uint32_t len;
    char bytes[1];
  };
  static constexpr std::size_t small_capacity = 14;

  // Byte offsets into data_ that keep the integer and the pointer aligned.
  static constexpr std::size_t int_offset = 2;
  static constexpr std::size_t block_offset = 6;

  void release() noexcept;
  void store_int(std::int32_t i) noexcept { std::memcpy(data_ + int_offset, &i, sizeof i); }
  string_block* block() const noexcept {
    string_block* b;
    std::memcpy(&b, data_ + block_offset, sizeof b);
    return b;
  }

  tag tag_ = tag::null;
  std::uint8_t len_ = 0;  // length of an inline string
  char data_[small_capacity] = {};
};

static_assert(sizeof(value) == 16);

// What the ordering and printing rules look at: the kind, and the number or the string's bytes.
// Stored rows are read into views without building a value.
struct value_view {
  value::kind kind = value::kind::null;
  std::int32_t number = 0;
  std::string_view bytes;
};

inline value_view view_of(const value& v) noexcept {
  switch (v.get_kind()) {
    case value::kind::null:
      return {};
    case value::kind::integer:
      return {value::kind::integer, v.as_int(), {}};
    case value::kind::string:
      return {value::kind::string, 0, v.as_string()};
  }
  return {};
}

// The total order used wherever rows are sorted or merged: NULL first, then integers by number,
// then strings by bytes (unsigned, a proper prefix first). Unlike operator<, every two values
// are ordered. Returns <0, 0 or >0.
inline int compare_views(const value_view& a, const value_view& b) noexcept {
  if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
  switch (a.kind) {
    case value::kind::null:
      return 0;
    case value::kind::integer:
      return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    case value::kind::string:
      return a.bytes.compare(b.bytes);
  }
  return 0;
}
inline int compare_total(const value& a, const value& b) noexcept {
  return compare_views(view_of(a), view_of(b));
}

// A value's text: a string between single quotes (nothing escaped), an integer in decimal, or
// NULL. Written through out, which has add(char), add(std::string_view) and
// add_int(std::int32_t).
template <class Out>
void write_text(Out& out, const value_view& v) {
  switch (v.kind) {
    case value::kind::null:
      out.add("NULL");
      break;
    case value::kind::integer:
      out.add_int(v.number);
      break;
    case value::kind::string:
      out.add('\'');
      out.add(v.bytes);
      out.add('\'');
      break;
  }
}

std::ostream& operator<<(std::ostream& out, const value& v);

using tuple = std::vector<value>;

// Column name to value bindings.
class vm {
 public:
  // Binds name to a copy of v, replacing an earlier binding.
  void set(const std::string& name, const value& v);
  // The bound value, or NULL when name is not bound. Never adds a binding.
  value get(const std::string& name) const;

 private:
  std::map<std::string, value, std::less<>> bindings_;
};
