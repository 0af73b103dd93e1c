// The program's flow: loading the relations, the query run and the interactive loop.
#pragma once

#include <istream>
#include <ostream>
#include <string_view>

#include "alg/root.h"
#include "input/line_input.h"
#include "main/line_editor.h"

// Reads relation blocks from in until the input ends or a block is malformed, putting each
// into relations and echoing it to out as a table and an empty line. Returns false after the
// message for a relation name given twice.
bool load_relations(line_reader& in, std::ostream& out, catalog& relations);

// Parses query and writes its result, sorted and without duplicates, and an empty line to out.
// Returns false after the parser's messages and "parser failed".
bool run_query(std::string_view query, const catalog& relations, std::ostream& out);

// The banner, an empty line and the help text.
void write_introduction(std::ostream& out);

// Reads queries and the commands @quit, @distinct and @dot from lines until @quit or the end of
// input, writing each result to out; then writes a line end.
void run_interactive(bool warn, const catalog& relations, std::ostream& out, line_source& lines);

// Everything main does; returns the exit status.
int alg_main(int argc, char** argv);
