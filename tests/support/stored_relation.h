// Stored relations built from rows given as tuples, for tests that write their fixtures as values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alg/root.h"

namespace test_support {

inline std::unique_ptr<alg_cnst> stored_relation(std::string name,
                                                 std::vector<std::string> col_names,
                                                 std::vector<std::string> col_types,
                                                 const std::vector<tuple>& rows) {
  row_store store;
  for (const tuple& row : rows) store.append(row);
  return std::make_unique<alg_cnst>(name, col_names, col_types, std::move(store));
}

}  // namespace test_support
