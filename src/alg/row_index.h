// A hash index of distinct encoded rows, the building block of the joins and the division.
#pragma once

#include <cstdint>
#include <vector>

#include "alg/row_store.h"

// Gives each distinct row (by row_store::equal) a dense id, 0, 1, 2, ... in order of arrival.
// Open addressing over the rows' hashes; the rows themselves live in a row_store.
class row_index {
 public:
  static constexpr std::uint32_t none = 0xFFFFFFFFu;

  // The id of row, which is added first when the index does not hold it yet.
  // REQUIRES: row holds no NULL (such a row equals no row, so it could never be found).
  std::uint32_t insert(const char* row);
  // The id of row, or none.
  std::uint32_t find(const char* row) const;
  std::size_t size() const { return rows_.size(); }
  const char* row(std::uint32_t id) const { return rows_.row_data(id); }

 private:
  // The slot that holds row's id, or the empty slot where it would go.
  std::size_t slot_of(const char* row, std::uint64_t hash) const;
  void grow();

  row_store rows_;
  std::vector<std::uint64_t> hashes_;  // by id
  std::vector<std::uint32_t> slots_;   // ids, none where empty; a power of two long
};

// Encodes the values of row at positions, in that order (NULL for a position the row does not
// have), with encoder; out points at the encoded row, valid until the encoder's next begin.
// Returns whether none of the values is NULL, that is, whether the row can match another.
bool encode_columns(const tuple& row, const std::vector<int>& positions, row_encoder& encoder,
                    const char*& out);
