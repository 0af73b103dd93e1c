// The joins: natural join and its outer forms, semijoin and antijoin, and the join on a
// condition. Each reads its right input once into a hash index on the join key and streams its
// left input against it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alg/binary.h"
#include "alg/distinct.h"
#include "alg/row_index.h"
#include "logexpr/logexpr.h"

enum class join_kind { inner, left, right, full, semi, anti };

// Left and right rows that agree on the key: for the natural joins the columns whose name both
// schemes hold (the first column of each such name on either side), for the join on a condition
// the column pairs of the condition's equalities between a left and a right column at its top
// level or under ANDs (none: every pair is tried). A NULL key value joins nothing. The joins
// keep the multiplicities of their inputs. Asked for sorted rows, every join but the right and
// full joins reads its left rows in row order, from a left input that gives them so or through
// an order of the left rows that may have a row in the result, and the joins sort the rows of a
// left row with several partners. The result's rows are then not held for a sort: the order
// costs twelve bytes per left row it holds, and a copy of the row where the left input is not
// a stored relation.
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
  bool is_sorted() const override { return in_order_; }
  bool request_sorted() override;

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
  // Fills left_order_ with the left rows that belongs_in_order, once.
  void order_left();
  // Whether the left row row may have a row in the result: every row for the left join, exactly
  // the rows that pass for semijoin and antijoin, and for the others a row whose key hashes like
  // a right row's key. Overwrites left_row_.
  bool belongs_in_order(const tuple& row);
  // Overwrites row with the next left row, in row order where the rows are ordered.
  bool read_left(tuple& row);
  // Reads the next left row and finds the first right row of its key's bucket.
  bool next_left();
  // Sets match_ to the first right row of left_row_'s key's bucket (none for a NULL key).
  void probe_left();
  // The next pair of left_row_ with a right row that passes the condition, or false.
  bool next_pair(tuple& out);
  // next() when the rows are asked for in row order.
  bool next_in_order(tuple& out);
  // Collects first, second and the rest of left_row_'s rows in run_rows_, in row order, and
  // counts in copies_ the left rows equal to left_row_, which it reads.
  void start_run(const tuple& first, const tuple& second);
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

  bool in_order_ = false;      // the rows go out in row order
  bool left_streams_ = false;  // the left input gives its rows in row order itself
  bool left_ordered_ = false;  // left_order_ is filled
  row_span left_rows_;         // the left input's stored rows, or own_left_rows_
  row_store own_left_rows_;
  row_order left_order_;
  std::size_t left_place_ = 0;
  tuple second_row_;  // a left row's second row, which shows that the row has several
  tuple lookahead_;   // a left row read ahead, when has_lookahead_
  bool has_lookahead_ = false;
  // The rows of a left row with several partners, sorted; each goes out copies_ times, once for
  // each left row equal to it.
  row_store run_rows_;
  row_order run_order_;
  std::size_t run_place_ = 0;
  std::size_t copies_ = 0;
  std::size_t copy_ = 0;
  row_encoder run_encoders_[2];
};
