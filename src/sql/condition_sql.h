// Selection conditions as SQL expressions with alg's meaning.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "logexpr/logexpr.h"

namespace sql {

// A column a condition names: its SQL reference and whether its declared type is an integer
// type (which picks the form of the kind tests, see condition_sql.cpp).
struct column_ref {
  std::string text;
  bool declared_int = false;
};

// The column a name refers to, or std::nullopt for a name the input does not have.
using column_finder = std::function<std::optional<column_ref>(const std::string&)>;

// An SQL boolean that is TRUE exactly for the rows whose condition value alg takes as true, and
// FALSE (never unknown) for every other row.
std::string condition_truth(const logexpr::root& condition, const column_finder& find);

// text between two marks, a mark inside written twice: a string constant ('), an identifier (").
std::string enclosed(std::string_view text, char mark);

}  // namespace sql
