// The relation reader: one block of the input file (a scheme line, row lines, an empty line)
// to a stored relation.
#pragma once

#include <memory>

#include "alg/root.h"
#include "input/line_input.h"

// Reads the next relation block from in into data and returns the relation. Returns nullptr at
// the end of the input (silently) or after writing why the block is malformed; the lines read
// stay consumed. Rows are stored as read, whatever their number of values.
[[nodiscard]] std::unique_ptr<alg_cnst> read_alg(line_reader& in,
                                                 const std::shared_ptr<relation_data>& data);
// The same with data of the relation's own.
[[nodiscard]] std::unique_ptr<alg_cnst> read_alg(line_reader& in);
