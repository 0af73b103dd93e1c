// The relation interface, the base of one-input nodes, the stored relation and the table
// printer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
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
  virtual const row_store* stored_rows() const { return nullptr; }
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

// A relation held in memory, as loaded from the input file. Its rows never change, so clones
// share them; each clone has its own cursor.
class alg_cnst final : public alg::root {
 public:
  alg_cnst(std::string name, std::vector<std::string> col_names, std::vector<std::string> col_types,
           std::shared_ptr<const row_store> rows);

  [[nodiscard]] std::unique_ptr<alg::root> clone() const override;
  std::string name() const override { return name_; }
  int col_count() const override { return columns_->count(); }
  std::string col_name(int i) const override { return columns_->name(i); }
  std::string col_type(int i) const override { return columns_->type(i); }
  // Returns true when the relation holds at least one row.
  bool rewind() override;
  bool next(tuple& out) override;
  void dot(std::ostream& out) const override;
  const row_store* stored_rows() const override { return rows_.get(); }
  bool encoded_rows() const override { return true; }
  const char* next_encoded() override {
    return cursor_ < rows_->size() ? rows_->row_data(cursor_++) : nullptr;
  }

 private:
  // The scheme in one piece, shared by the clones: a relation of millions of columns then costs
  // a few bytes per column, once.
  class columns {
   public:
    columns(const std::vector<std::string>& names, const std::vector<std::string>& types);
    int count() const { return static_cast<int>(name_ends_.size()); }
    std::string name(int i) const;
    std::string type(int i) const { return type_texts_[type_of_[static_cast<std::size_t>(i)]]; }

   private:
    std::string names_;                     // every name, one after the other
    std::vector<std::uint64_t> name_ends_;  // where each name ends in names_
    std::vector<std::string> type_texts_;   // each distinct type text once
    std::vector<std::uint32_t> type_of_;    // each column's entry in type_texts_
  };

  alg_cnst(std::string name, std::shared_ptr<const columns> cols,
           std::shared_ptr<const row_store> rows);

  std::string name_;
  std::shared_ptr<const columns> columns_;
  std::shared_ptr<const row_store> rows_;
  std::size_t cursor_ = 0;
};

// The loaded relations by name. Queries work on clones, so the stored relations never move.
using catalog = std::map<std::string, std::unique_ptr<alg::root>, std::less<>>;

// The header line of a table: name(col type, col type, ...), without the line end.
std::string table_header(const alg::root& rel);

// Writes rel as a text table: the header line, then one line per row (values joined by ",",
// as many as the row holds). Reads a clone, so rel's own position does not move. Ends with a
// flush of out.
std::ostream& operator<<(std::ostream& out, const alg::root& rel);
