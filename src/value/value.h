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

// A string between single quotes (nothing escaped), an integer in decimal, or NULL.
std::ostream& operator<<(std::ostream& out, const value& v);

// The total order used wherever rows are sorted or merged: NULL first, then integers,
// then strings; within a kind the ordering of value. Returns <0, 0 or >0.
int compare_total(const value& a, const value& b) noexcept;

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
