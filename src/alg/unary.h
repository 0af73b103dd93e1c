// Selection, projection and renaming: the one-input nodes that change which rows or columns
// pass, or what they are called.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alg/root.h"
#include "logexpr/logexpr.h"

// The rows of its input for which the condition's value is true.
class alg_select final : public alg::proxy {
 public:
  // The condition's column references are resolved to positions of the input's scheme here;
  // of two columns with one name the later one is seen.
  alg_select(std::unique_ptr<alg::root> input, std::unique_ptr<logexpr::root> condition);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  bool is_sorted() const override { return input_->is_sorted(); }
  bool request_sorted() override { return input_->request_sorted(); }
  // The passing rows of an input that hands out encoded rows, as the input's bytes.
  bool encoded_rows() const override { return input_->encoded_rows(); }
  const char* next_encoded() override;

  const logexpr::root& condition() const { return *condition_; }

 private:
  std::unique_ptr<logexpr::root> condition_;
  tuple row_;  // the decoded row under test, for next_encoded
};

// Resolves the condition's column references to positions of rel's scheme; of two columns with
// one name the later one is seen.
void bind_to_scheme(logexpr::root& condition, const alg::root& rel);

// Where each column name of a relation first occurs, found in constant time, so that projecting
// every column of a wide relation stays linear in its width.
class column_positions {
 public:
  explicit column_positions(const alg::root& input);
  // The position of the first column called name, or -1 when there is none.
  int first(std::string_view name) const;

 private:
  struct hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, int, hash, std::equal_to<>> positions_;
};

// The position of the first column of input named by each of names, or -1 where input has no
// such column.
std::vector<int> first_positions(const alg::root& input, const std::vector<std::string>& names);

// Chosen columns of its input, in a chosen order, under the input's name.
class alg_project final : public alg::root {
 public:
  // The input columns at col_indexes, in that order (first_positions finds them by name).
  alg_project(std::unique_ptr<alg::root> input, std::vector<int> col_indexes);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  std::string name() const override { return input_->name(); }
  int col_count() const override { return static_cast<int>(indexes_->size()); }
  std::string col_name(int i) const override { return input_->col_name(index(i)); }
  std::string col_type(int i) const override { return input_->col_type(index(i)); }
  bool rewind() override { return input_->rewind(); }
  // A position the input row does not have yields NULL.
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  std::vector<const alg::root*> inputs() const override { return {input_.get()}; }

  const alg::root& input() const { return *input_; }
  // The input column of each output column.
  const std::vector<int>& indexes() const { return *indexes_; }

 private:
  // Clones share the positions, which a projection of millions of columns makes large.
  alg_project(std::unique_ptr<alg::root> input,
              std::shared_ptr<const std::vector<int>> col_indexes);
  int index(int i) const { return (*indexes_)[static_cast<std::size_t>(i)]; }

  std::unique_ptr<alg::root> input_;
  std::shared_ptr<const std::vector<int>> indexes_;
  tuple row_;
};

// Its input under a new relation name and new column names; types and rows unchanged.
class alg_rename final : public alg::proxy {
 public:
  alg_rename(std::unique_ptr<alg::root> input, std::string new_name,
             std::vector<std::string> new_col_names);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  std::string name() const override { return new_name_; }
  // A column without a new name keeps the input's.
  std::string col_name(int i) const override;
  void dot(std::ostream& out) const override;
  bool is_sorted() const override { return input_->is_sorted(); }
  bool request_sorted() override { return input_->request_sorted(); }
  const row_span* stored_rows() const override { return input_->stored_rows(); }
  bool encoded_rows() const override { return input_->encoded_rows(); }
  const char* next_encoded() override { return input_->next_encoded(); }

 private:
  std::string new_name_;
  std::vector<std::string> new_col_names_;
};
