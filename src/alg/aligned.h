// The aligned table layout for people at the prompt.
#pragma once

#include <ostream>

#include "alg/root.h"

// Writes rel as an aligned table: a title line with the relation's name, a header row of column
// names, a rule, one row per line with cells padded to their column's width (integers to the
// right, strings as written without quotes and NULL as the word NULL to the left; a row shorter
// than the scheme has empty cells at its end) and the row count, "(1 row)" or "(3 rows)".
// Widths count UTF-8 characters. The rows are read twice, from two rewinds of a clone: for the
// widths, then to write them. Nothing is held for it: a stored relation and a sorted result
// hand out the rows they hold, any other plan runs again. Ends with a flush of out.
void write_aligned(std::ostream& out, const alg::root& rel);

// The characters of UTF-8 text: the bytes that do not continue a character.
std::size_t text_width(std::string_view text);
