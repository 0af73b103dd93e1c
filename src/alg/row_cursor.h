// The one way nodes that compare or print rows read their input: always as encoded rows.
#pragma once

#include "alg/root.h"
#include "alg/row_store.h"

namespace alg {

// Reads an input's rows in their encoded form (row_store): passes next_encoded() through where
// the input hands out encoded rows, and otherwise encodes each next() row itself. A row passed
// through stays valid while the input lives; a row the cursor encoded stays valid until the
// next call of next() but one, so a consumer may keep the row before the current one.
class row_cursor {
 public:
  // Reads input, which must outlive the cursor.
  explicit row_cursor(root& input) : input_(input) {}
  row_cursor(const row_cursor&) = delete;
  row_cursor& operator=(const row_cursor&) = delete;

  // Rewinds the input and returns what its rewind() returns.
  bool rewind() {
    const bool may_have_rows = input_.rewind();
    passes_encoded_ = input_.encoded_rows();
    return may_have_rows;
  }
  // The next row's bytes, or nullptr at the end.
  // REQUIRES: rewind() was called.
  const char* next() {
    if (passes_encoded_) return input_.next_encoded();
    if (!input_.next(row_)) return nullptr;
    turn_ ^= 1;
    return scratch_[turn_].encode(row_).data();
  }

 private:
  root& input_;
  bool passes_encoded_ = false;
  tuple row_;
  // The rows encoded here take turns in two encoders, so the one before stays valid.
  row_encoder scratch_[2];
  unsigned turn_ = 0;
};

}  // namespace alg
