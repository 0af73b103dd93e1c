// The relation interface, the base of one-input nodes, the stored relation and the table
// printer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alg/row_store.h"
#include "value/value.h"

namespace alg {

// A relation: a name, a scheme (column names and type texts) and a sequence of rows handed
// out one at a time. Consumers call rewind() and then next() until it returns false; every
// rewind restarts the same sequence. A node owns its inputs; plans are trees.
class root {
 public:
  root() = default;
  root(const root&) = delete;
  root& operator=(const root&) = delete;
  virtual ~root() = default;

  // A deep copy whose row sequence is not started, owned by the caller.
  [[nodiscard]] virtual std::unique_ptr<root> clone() const = 0;
  virtual std::string name() const = 0;
  virtual int col_count() const = 0;
  // REQUIRES: 0 <= i < col_count().
  virtual std::string col_name(int i) const = 0;
  // The column's type text as written in the relation's scheme.
  // REQUIRES: 0 <= i < col_count().
  virtual std::string col_type(int i) const = 0;
  // Places the relation before its first row. Returns false when it certainly has no rows;
  // true promises nothing.
  virtual bool rewind() = 0;
  // Overwrites out with the next row and returns true, or returns false at the end (and keeps
  // doing so until the next rewind).
  virtual bool next(tuple& out) = 0;
  // Writes this node and its inputs as DOT lines.
  virtual void dot(std::ostream& out) const = 0;
  // The nodes this one reads, in order (none for a stored relation).
  virtual std::vector<const root*> inputs() const { return {}; }

  // The rows of a stored relation (also under a new name), which never change; nullptr for
  // every other node. Lets a sort order a stored relation's rows without copying them.
  virtual const row_span* stored_rows() const { return nullptr; }
  // A promise that every rewind yields the rows in ascending row order (row_store::compare).
  // It switches work off: a sort above passes the rows through unsorted, so a distinct node
  // above no longer drops duplicates while reading and relies on its unique node, which drops
  // only a row equal to the one before. That unique node checks the order and ends the program
  // at the first row out of order.
  virtual bool is_sorted() const { return false; }
  // Asks for the rows in ascending row order from the next rewind on, which a node grants where
  // it can give them so for less memory than a sort of its rows would hold. Returns whether it
  // will; is_sorted() then keeps that promise, checked as above. A sort asks its input before
  // it collects the rows.
  virtual bool request_sorted() { return false; }
  // Rows as the bytes of a row_store, for consumers that only compare or print them (they read
  // through row_cursor): when encoded_rows() is true, next_encoded() may be called in place of
  // next(). It returns the next row's bytes, valid while the relation lives, or nullptr at the
  // end. Fixed once the node is built.
  virtual bool encoded_rows() const { return false; }
  virtual const char* next_encoded() { return nullptr; }

 protected:
  // next() for a node that hands out encoded rows.
  bool next_decoded(tuple& out) {
    const char* row = next_encoded();
    if (row == nullptr) return false;
    row_store::decode_row(row, out);
    return true;
  }
};

// The base of every node with one input: everything is forwarded to the input.
class proxy : public root {
 public:
  explicit proxy(std::unique_ptr<root> input) : input_(std::move(input)) {}

  std::string name() const override { return input_->name(); }
  int col_count() const override { return input_->col_count(); }
  std::string col_name(int i) const override { return input_->col_name(i); }
  std::string col_type(int i) const override { return input_->col_type(i); }
  bool rewind() override { return input_->rewind(); }
  bool next(tuple& out) override { return input_->next(out); }
  std::vector<const root*> inputs() const override { return {input_.get()}; }

  const root& input() const { return *input_; }

 protected:
  std::unique_ptr<root> input_;
};

}  // namespace alg

// The names, schemes and rows of stored relations, appended one relation after the other and
// never changed once a relation is complete. The relations of one input file share one, so that
// a relation of a single small row costs tens of bytes rather than the fixed cost of containers
// of its own. Relations are numbered from 0 in the order they were completed.
class relation_data {
 public:
  // Where relation k's columns and rows are.
  struct place {
    std::size_t first_col = 0;
    std::size_t col_count = 0;
    std::size_t first_row = 0;
    std::size_t row_count = 0;
  };

  // Building a relation: begin_relation, then add_column for each column and rows() for its
  // rows, then end_relation, which returns its number. What was added for a relation that was
  // begun and never ended belongs to no relation.
  void begin_relation(std::string_view name);
  void add_column(std::string_view name, std::string_view type);
  // Makes room for count more columns whose names take name_bytes bytes in all: a scheme of
  // millions of columns then takes no more room than it needs.
  void reserve_columns(std::size_t count, std::size_t name_bytes);
  row_store& rows() { return rows_; }
  std::uint32_t end_relation();

  place where(std::uint32_t relation) const;
  std::string_view name(std::uint32_t relation) const;
  std::string_view col_name(std::size_t i) const;
  const std::string& col_type(std::size_t i) const { return type_texts_[type_of_[i]]; }
  const row_store& rows() const { return rows_; }
  // Gives back the room kept for what is still to come; more can still be added afterwards.
  void shrink_to_fit();

 private:
  // Where each part of a relation starts; the next relation's start is where it ends.
  struct start {
    std::uint64_t name_at = 0;
    std::uint64_t first_col = 0;
    std::uint64_t first_row = 0;
  };
  start end() const { return {texts_.size(), name_ends_.size(), rows_.size()}; }

  std::string texts_;                     // relation names, one after the other
  std::string col_names_;                 // column names, one after the other
  std::vector<std::uint64_t> name_ends_;  // where each column name ends in col_names_
  std::vector<std::string> type_texts_;   // each distinct type text once
  std::unordered_map<std::string, std::uint32_t> type_index_;  // type text to its entry
  std::vector<std::uint32_t> type_of_;                         // each column's entry in type_texts_
  row_store rows_;
  // Relation k spans starts_[k] up to starts_[k + 1]. A deque, so that growing never copies.
  std::deque<start> starts_ = std::deque<start>(1);
};

// A stored relation: a relation of a relation_data, whose columns and rows never change, so
// clones share them; each clone has its own cursor.
class alg_cnst final : public alg::root {
 public:
  // A relation with data of its own.
  alg_cnst(std::string_view name, const std::vector<std::string>& col_names,
           const std::vector<std::string>& col_types, row_store rows);
  // Relation number `relation` of data.
  alg_cnst(std::shared_ptr<const relation_data> data, std::uint32_t relation);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  std::string name() const override { return std::string(name_view()); }
  // Valid until more is added to the data.
  std::string_view name_view() const { return data_->name(relation_); }
  int col_count() const override { return static_cast<int>(where_.col_count); }
  std::string col_name(int i) const override { return std::string(data_->col_name(col(i))); }
  std::string col_type(int i) const override { return data_->col_type(col(i)); }
  // Returns true when the relation holds at least one row.
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  const row_span* stored_rows() const override { return &rows_; }
  bool encoded_rows() const override { return true; }
  const char* next_encoded() override {
    return cursor_ < rows_.size() ? rows_.row_data(cursor_++) : nullptr;
  }

  const std::shared_ptr<const relation_data>& data() const { return data_; }
  std::uint32_t relation() const { return relation_; }

 private:
  std::size_t col(int i) const { return where_.first_col + static_cast<std::size_t>(i); }

  std::shared_ptr<const relation_data> data_;
  std::uint32_t relation_;
  relation_data::place where_;
  row_span rows_;
  std::size_t cursor_ = 0;
};

// The header line of a table: name(col type, col type, ...), without the line end.
std::string table_header(const alg::root& rel);

// Writes rel as a text table: the header line, then one line per row (values joined by ",",
// as many as the row holds). Reads a clone, so rel's own position does not move.
void write_table(std::ostream& out, const alg::root& rel);
// write_table, then a flush of out.
std::ostream& operator<<(std::ostream& out, const alg::root& rel);
