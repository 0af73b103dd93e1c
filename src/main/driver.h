// The program's flow: loading the relations, the query run and the interactive loop.
#pragma once

#include <istream>
#include <ostream>
#include <string_view>

#include "alg/catalog.h"
#include "input/line_input.h"
#include "main/line_editor.h"

// Reads relation blocks from in until the input ends or a block is malformed, putting each
// into relations and, when echo is set, echoing it to out as a table and an empty line.
// Returns false after the message for a relation name given twice.
bool load_relations(line_reader& in, std::ostream& out, catalog& relations, bool echo = true);

// Parses query and writes its result, sorted and without duplicates, and an empty line to out.
// Returns false after the parser's messages and "parser failed".
bool run_query(std::string_view query, const catalog& relations, std::ostream& out);

// The banner, an empty line and the help text.
void write_introduction(std::ostream& out);

// Splits line into the NAME of an assignment "NAME = QUERY" (empty when line is a query alone)
// and its query. Returns false after the message for a NAME that is not a name.
bool split_assignment(std::string_view line, std::string_view& name, std::string_view& query);

// Runs a line typed at the prompt that is a query, or an assignment NAME = QUERY: a line whose
// first "=" comes before any "(" or "'", with a relation name (blanks around it allowed)
// before it and the query after it (blanks before it allowed). The query's plan is wrapped
// in a duplicate removal when distinct is set, and drawn to alg.dot when dot is set. Returns
// the relation to show: the plan of a query; for an assignment a new stored relation called
// NAME holding the plan's rows, which also replaces or joins the one of that name in
// relations. Returns nullptr after the parser's messages and "parser: failed", or after the
// message for an invalid NAME; relations is then unchanged.
std::unique_ptr<alg::root> run_line(std::string_view line, catalog& relations, bool distinct,
                                    bool dot);

// Reads queries, assignments and the commands (@quit, @distinct, @dot and those of run_command)
// from lines until @quit or the end of input, writing each result to out; then writes a line
// end.
void run_interactive(bool warn, catalog& relations, std::ostream& out, line_source& lines);

// Everything main does; returns the exit status.
int alg_main(int argc, char** argv);
