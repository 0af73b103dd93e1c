// The CSV reader: a header line of column names and one line per row to a stored relation.
#pragma once

#include <memory>
#include <streambuf>
#include <string>

#include "alg/root.h"

// Reads CSV text (fields separated by commas; a field in double quotes may hold commas, line
// breaks and doubled quotes; lines end in LF or CRLF) from in into a relation called name.
// The first line that is not blank names the columns; each further line is a row. A column
// is int when every non-empty field of it is an unquoted digit run up to 2147483647, else
// char(n) with n the byte length of its longest field (at least 1). An empty unquoted field
// is NULL, a quoted one the empty string, and a quoted field is always a string. Blank lines
// are skipped, except in a file of one column, where a blank line after the header is a row
// holding NULL. Returns nullptr after an "import: " message naming the line (lines counted at
// each LF) when a header field is not a valid column name, a row has another number of fields
// than the header, the quoting is malformed, or the text has no header line.
[[nodiscard]] std::unique_ptr<alg_cnst> read_csv(std::streambuf& in, std::string name);
