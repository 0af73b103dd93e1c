// The joins: natural join and its outer forms, semijoin and antijoin, and the join on a
// condition. Each reads its right input once into a hash index on the join key and streams its
// left input against it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/row_index.h"
#include "logexpr/logexpr.h"

enum class join_kind { inner, left, right, full, semi, anti };

// Left and right rows that agree on the key: for the natural joins the columns whose name both
// schemes hold (the first column of each such name on either side), for the join on a condition
// the column pairs of the condition's equalities between a left and a right column at its top
// level or under ANDs (none: every pair is tried). A NULL key value joins nothing. The joins
// keep the multiplicities of their inputs.
class alg_join final : public alg_binop {
 public:
  // The natural join of the given kind. Its scheme: the left columns, then the right columns
  // whose name the left scheme does not have (semijoin and antijoin: the left scheme). A row is
  // the left row fitted to the left scheme's width followed by the right row's values of those
  // columns (NULL where the row has none); a row without a partner, in an outer join, holds NULL
  // on the other side, and a right row there keeps its own values in the shared columns.
  // Semijoin and antijoin pass left rows unchanged.
  alg_join(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right, join_kind kind);
  // The rows of the product of left and right (the same rows, the same scheme) for which the
  // condition's value is true; the condition sees the product's scheme as a selection does.
  alg_join(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right,
           std::unique_ptr<logexpr::root> condition);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  int col_count() const override;
  std::string col_name(int i) const override;
  std::string col_type(int i) const override;
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;

  join_kind kind() const { return kind_; }
  // The join's condition, nullptr for a natural join.
  const logexpr::root* condition() const { return condition_.get(); }
  // A natural join's key columns: left_keys()[k] of the left input matches right_keys()[k] of
  // the right one; right_extras() are the right columns that follow the left ones.
  const std::vector<int>& left_keys() const { return left_keys_; }
  const std::vector<int>& right_keys() const { return right_keys_; }
  const std::vector<int>& right_extras() const { return right_extras_; }

 private:
  // Reads the right input into right_rows_ and indexes its keys, once.
  void build();
  // Reads the next left row and finds the first right row of its key's bucket.
  bool next_left();
  // Decodes into right_row_ the first right row from row i on in the bucket's chain whose key
  // equals the left row's; returns it, or none.
  std::uint32_t find_match(std::uint32_t i);
  // The pair of left_row_ and right_row_, when it passes the condition.
  bool combine(tuple& out);
  // The rows without a partner.
  void left_alone(tuple& out) const;
  void right_alone(std::uint32_t i, tuple& out);

  const join_kind kind_;
  const std::unique_ptr<logexpr::root> condition_;  // null for the natural joins
  std::size_t left_width_ = 0;
  std::size_t right_width_ = 0;
  std::vector<int> left_keys_;
  std::vector<int> right_keys_;
  std::vector<int> right_extras_;  // the right columns that follow the left ones

  bool built_ = false;
  row_span right_rows_;  // the right input's stored rows, or own_right_rows_
  row_store own_right_rows_;
  // A hash table over the right rows whose key holds no NULL: per bucket the first row, per
  // row the next row of its bucket and its key's hash.
  std::vector<std::uint32_t> buckets_;
  std::vector<std::uint32_t> chain_;
  std::vector<std::uint32_t> hashes_;
  std::vector<bool> matched_;  // by right row, for the right and full joins

  bool left_active_ = false;
  bool left_pending_ = false;  // left_row_ was read and has not been answered in full
  bool left_matched_ = false;
  std::uint32_t match_ = row_index::none;  // the next right row to try with left_row_
  std::uint32_t left_hash_ = 0;
  std::size_t right_cursor_ = 0;  // the unmatched right rows, after the left input
  tuple left_row_;
  tuple right_row_;
  row_encoder key_encoder_;
};
