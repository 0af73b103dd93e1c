// The CSV writer: a relation as a header line of column names and one line per row.
#pragma once

#include <ostream>

#include "alg/root.h"

// Writes rel's column names joined by commas, then each row of rel's sequence as a line:
// integers as digits, strings always between double quotes (a quote inside doubled), NULL and
// the missing values of a short row as empty fields. Lines end in LF. Reads a clone, so rel's
// position does not move. Returns false when a row holds more values than rel has columns
// (they are written all the same).
bool write_csv(const alg::root& rel, std::ostream& out);
