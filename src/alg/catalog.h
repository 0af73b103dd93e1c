// The stored relations by name: those loaded from files and those made at the prompt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "alg/root.h"

// Holds each relation's number in the data it is kept in, not an object per relation: a file of
// a million tiny relations then costs a few bytes per relation here. Queries work on clones, so the
// stored relations never change while a query runs.
class catalog {
 public:
  bool contains(std::string_view name) const { return find_slot(name) != nullptr; }
  // A clone of the relation called name, or nullptr when there is none.
  std::unique_ptr<alg_cnst> find(std::string_view name) const;
  // Adds rel under its name, or puts it in the place of the relation of that name.
  void assign(const alg_cnst& rel);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // Calls visit with each relation, in the order of their names.
  void for_each(const std::function<void(const alg_cnst&)>& visit) const;

 private:
  struct entry {
    std::uint32_t data;      // index in data_
    std::uint32_t relation;  // the relation's number in its data
  };
  // Data that relations are kept in, and how many entries keep it.
  struct data_use {
    std::shared_ptr<const relation_data> data;
    std::uint32_t entries = 0;
  };

  std::string_view name_of(std::uint32_t index) const;
  alg_cnst relation(const entry& e) const { return alg_cnst(data_[e.data].data, e.relation); }
  // The index in data_ of data, which one more entry now keeps.
  std::uint32_t use(const std::shared_ptr<const relation_data>& data);
  // One entry fewer keeps data_[index]; unkept data is let go.
  void release(std::uint32_t index);
  // The slot of the relation called name, or nullptr when there is none.
  const std::uint32_t* find_slot(std::string_view name) const;
  void grow();

  // A deque, so that growing never copies the entries.
  std::deque<entry> entries_;
  std::vector<data_use> data_;
  std::vector<std::uint32_t> free_data_;  // indexes of data_ that hold nothing
  std::unordered_map<const relation_data*, std::uint32_t> data_index_;
  // Open addressing: each slot holds an entry's index + 1, or 0 when free. Never more than three
  // quarters full.
  std::vector<std::uint32_t> slots_;
};
