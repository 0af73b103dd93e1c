// Compact, append-only storage for rows: each row is encoded into a few bytes of a chunked
// arena, so a million rows cost tens of megabytes and no heap object per value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "value/value.h"

class row_store {
 public:
  row_store() = default;
  row_store(const row_store&) = delete;
  row_store& operator=(const row_store&) = delete;
  row_store(row_store&&) = default;
  row_store& operator=(row_store&&) = default;

  // Building one row: begin_row, then one add per value, then end_row.
  void begin_row() {
    scratch_.clear();
    scratch_count_ = 0;
  }
  void add_null();
  void add_int(std::int32_t i);
  void add_string(std::string_view s);
  void add(const value& v);
  void end_row();
  void append(const tuple& row);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // The encoded form of row i, for compare and equal.
  const char* row_data(std::size_t i) const { return rows_[i]; }
  // Overwrites out with the values of row i.
  void decode(std::size_t i, tuple& out) const { decode_row(rows_[i], out); }

  static void decode_row(const char* row, tuple& out);
  // The row ordering: position by position by compare_total, then the shorter row first.
  static int compare(const char* a, const char* b);
  // Same length and every value equal (so a row holding NULL equals nothing).
  static bool equal(const char* a, const char* b);

 private:
  static constexpr std::size_t chunk_size = std::size_t{1} << 20;

  std::string scratch_;
  std::uint32_t scratch_count_ = 0;
  std::vector<std::unique_ptr<char[]>> chunks_;
  char* free_ = nullptr;
  std::size_t free_left_ = 0;
  std::vector<const char*> rows_;
};
