// Row ordering and equality, sorting and duplicate removal.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "alg/root.h"

// The row ordering used for sorting and merging: position by position by compare_total (NULL
// first, then integers, then strings), then the shorter row first. A total order, unlike the
// value ordering, so sorting rows whose columns mix kinds is well defined. Returns <0, 0, >0.
int compare_tuples(const tuple& a, const tuple& b) noexcept;
inline bool tuple_precedes(const tuple& a, const tuple& b) noexcept {
  return compare_tuples(a, b) < 0;
}
// Same length and every value equal by value equality, so a row holding NULL equals no row.
bool tuple_equal(const tuple& a, const tuple& b) noexcept;

// Reads its input once, at the first rewind, and hands the rows out in ascending order on
// every rewind after that.
class alg_sort final : public alg::proxy {
 public:
  // With drop_duplicates, rows equal to one already read may be left out (only for a consumer
  // that drops them anyway, as the unique node above it in a distinct node does).
  explicit alg_sort(std::unique_ptr<alg::root> input, bool drop_duplicates = false)
      : proxy(std::move(input)), drop_duplicates_(drop_duplicates) {}

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  bool is_sorted() const override { return true; }
  bool encoded_rows() const override { return stream_ ? input_->encoded_rows() : !pending_; }
  const char* next_encoded() override;

 private:
  // A row's place in the order: its sort key split in two halves (keeping the entry at twelve
  // bytes) and its index in the store.
  struct entry {
    std::uint32_t key_high;
    std::uint32_t key_low;
    std::uint32_t row;
  };

  void collect_input();
  // Fills order_ with the rows of *rows_ sorted.
  void sort_rows();

  const bool drop_duplicates_;
  bool pending_ = true;
  // An input that already arrives sorted is passed through instead of being collected.
  bool stream_ = false;
  const row_store* rows_ = nullptr;  // the input's own stored rows, or own_rows_
  row_store own_rows_;
  std::vector<entry> order_;
  std::size_t cursor_ = 0;
};

// Drops every row equal to the row handed out just before it.
class alg_unique final : public alg::proxy {
 public:
  explicit alg_unique(std::unique_ptr<alg::root> input) : proxy(std::move(input)) {}

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  bool is_sorted() const override { return input_->is_sorted(); }
  bool encoded_rows() const override { return encoded_; }
  const char* next_encoded() override;

 private:
  tuple previous_;
  bool first_pending_ = true;
  bool has_previous_ = false;
  // Set at a rewind when the input hands out encoded rows; the previous row is then kept as
  // previous_encoded_ instead of previous_.
  bool encoded_ = false;
  const char* previous_encoded_ = nullptr;
};

// R's rows sorted and without duplicates, under R's name and scheme: a unique node over a sort
// node over R. Drawn as one node directly above R.
class alg_distinct final : public alg::proxy {
 public:
  explicit alg_distinct(std::unique_ptr<alg::root> plan_input);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  void dot(std::ostream& out) const override;
  bool is_sorted() const override { return true; }
  bool encoded_rows() const override { return input_->encoded_rows(); }
  const char* next_encoded() override { return input_->next_encoded(); }

 private:
  const alg::root* plan_input_;  // owned by the sort inside input_
};
