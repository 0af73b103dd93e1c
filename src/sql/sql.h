// A query plan as one SQL statement, for running the same question on an SQL engine.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "alg/root.h"

namespace sql {

// The statement that computes plan's rows, each node a common table expression. With
// sorted_unique the rows are those a distinct node over plan hands out, in its order: sorted by
// every column, a row without NULL once, a row holding NULL as often as it occurs (it equals
// no row). Without it, the plan's own rows in no particular order. Values past a row's end read
// as NULL. Returns std::nullopt after a message when plan reads a stored relation whose column
// names SQL cannot tell apart.
std::optional<std::string> statement(const alg::root& plan, bool sorted_unique);

// A name between double quotes, a double quote inside written twice.
std::string identifier(std::string_view name);

}  // namespace sql
