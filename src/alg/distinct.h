// Sorting and duplicate removal.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "alg/root.h"
#include "alg/row_cursor.h"

// Rows of a row_span in ascending row order (row_store::compare), kept as twelve bytes per row
// rather than copies of the rows.
class row_order {
 public:
  // Room for n rows.
  void reserve(std::size_t n);
  // Adds row i of rows.
  void add(const row_span& rows, std::uint32_t i);
  // Adds every row of rows.
  void add_all(const row_span& rows);
  // Orders the rows added, all of them rows of rows.
  void sort(const row_span& rows);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The bytes of the row at place k, fetching ahead the rows of the places after it, which
  // lie where the order puts them, not where they are stored.
  const char* row(const row_span& rows, std::size_t k) const {
    constexpr std::size_t ahead = 16;
    if (k + 2 * ahead < entries_.size()) rows.prefetch_offset(entries_[k + 2 * ahead].row);
    if (k + ahead < entries_.size()) rows.prefetch_row(entries_[k + ahead].row);
    return rows.row_data(entries_[k].row);
  }

 private:
  // A row's place in the order: its sort key split in two halves (keeping the entry at twelve
  // bytes) and its index in the store.
  struct entry {
    std::uint32_t key_high;
    std::uint32_t key_low;
    std::uint32_t row;
  };

  std::vector<entry> entries_;
};

// Reads its input once, at the first rewind, and hands the rows out in ascending row order
// (row_store::compare) on every rewind after that. An input that promises sorted rows
// (is_sorted), or grants them when asked (request_sorted), is passed through instead; the
// unique node above it in a distinct node checks the promise.
class alg_sort final : public alg::proxy {
 public:
  // With drop_duplicates, rows equal to one already read may be left out (only for a consumer
  // that drops them anyway, as the unique node above it in a distinct node does).
  explicit alg_sort(std::unique_ptr<alg::root> input, bool drop_duplicates = false)
      : proxy(std::move(input)), drop_duplicates_(drop_duplicates), input_rows_(*input_) {}

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  bool is_sorted() const override { return true; }
  // Its own stored rows, or those of the input it passes through.
  bool encoded_rows() const override { return !input_->is_sorted() || input_->encoded_rows(); }
  const char* next_encoded() override;

 private:
  // Copies the input's rows into own_rows_ (without the duplicates found on the way) and points
  // rows_ at them.
  void collect_input();
  void read_input();

  const bool drop_duplicates_;
  alg::row_cursor input_rows_;
  bool pending_ = true;
  // An input that already arrives sorted is passed through instead of being collected.
  bool stream_ = false;
  row_span rows_;  // the input's own stored rows, or own_rows_
  row_store own_rows_;
  row_order order_;
  std::size_t position_ = 0;
};

// Drops every row equal (row_store::equal) to the row read just before it. Over an input that
// promises sorted rows (is_sorted) it also checks the promise, which may have let a sort below
// pass rows through unsorted, and ends the program at the first row smaller than the one
// before it rather than give a wrong result.
class alg_unique final : public alg::proxy {
 public:
  explicit alg_unique(std::unique_ptr<alg::root> input)
      : proxy(std::move(input)), input_rows_(*input_) {}

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  bool rewind() override;
  // The rows of an input that hands out values pass as they are, encoded only to be compared.
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  bool is_sorted() const override { return input_->is_sorted(); }
  bool encoded_rows() const override { return input_->encoded_rows(); }
  const char* next_encoded() override;

 private:
  // Whether row repeats previous, the row read before it.
  bool repeats(const char* previous, const char* row) const;
  // Whether row (nullptr at the end) goes out: whether it does not repeat the row read before
  // it, which it becomes.
  bool passes(const char* row);

  alg::row_cursor input_rows_;
  bool checks_order_ = false;       // the input promises sorted rows
  const char* previous_ = nullptr;  // the row read last, nullptr after a rewind
  // The rows that next() encodes take turns in two encoders, so the one before stays valid.
  row_encoder scratch_[2];
  unsigned turn_ = 0;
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

  // R, the relation whose rows are sorted and made unique.
  const alg::root& plan_input() const { return *plan_input_; }

 private:
  const alg::root* plan_input_;  // owned by the sort inside input_
};
