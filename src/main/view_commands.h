// The prompt's commands that show a query rather than only its result: @sql, @explain and
// @format, and the layout of the tables it prints.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "alg/catalog.h"

// How the prompt prints tables: the plain layout of the query run, or aligned for people.
struct table_layout {
  bool aligned = false;
};

// Runs line when it is "@sql QUERY", "@explain QUERY" or "@format [aligned|plain]" and returns
// true; returns false for any other line. distinct says whether results are sorted and without
// duplicates.
bool run_view_command(std::string_view line, const catalog& relations, bool distinct,
                      table_layout& layout, std::ostream& out);

// Writes the SQL statement of query (sql::statement) to out. Returns false after the messages
// when the query does not parse ("parser: failed") or has no SQL.
bool write_sql(std::string_view query, const catalog& relations, bool distinct, std::ostream& out);

// Writes rel in the layout, then an empty line.
void write_result(std::ostream& out, const alg::root& rel, const table_layout& layout);
