// The prompt's file commands and @relations, and the stored relations they read and write.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "alg/catalog.h"

// A stored relation called name with rel's columns and the rows of rel's sequence, as they
// come. Reads a clone, so rel's position does not move.
[[nodiscard]] std::unique_ptr<alg_cnst> materialise(const alg::root& rel, std::string name);

// Reads the relation blocks of the input file at path (its query line is skipped) into
// relations, echoing each to out as start-up does. Returns false after "failed to open input
// file", or after the message for a relation name already defined, which ends the loading;
// the relations loaded before stay.
bool load_file(const std::string& path, catalog& relations, std::ostream& out);

// Reads the CSV file at path (see read_csv) into a relation called name, which replaces one
// of that name, and echoes it to out. Returns false after the message, relations unchanged.
bool import_file(const std::string& name, const std::string& path, catalog& relations,
                 std::ostream& out);

// Writes rel to path as an input file: its name as the query line, an empty line, its scheme
// line and rows, an empty line. The file format has no NULL and no escapes, so a row is
// refused that holds a NULL before a value, only NULLs, or a string with a single quote or a
// line break. Returns false after a "save: " message; path is then unchanged.
bool save_relation(const alg::root& rel, const std::string& path);

// Writes rel to path as CSV (see write_csv). Returns false after an "export: " message; path
// is then unchanged.
bool export_relation(const alg::root& rel, const std::string& path);

// Runs line when it is "@relations" or a file command ("@load FILE", "@import NAME FILE",
// "@save NAME FILE", "@export NAME FILE": the command word alone or followed by a blank) and
// returns true; returns false, having done nothing, for any other line. "@relations" writes one
// line per relation in name order: its table header, ": ", and its row count.
bool run_command(std::string_view line, catalog& relations, std::ostream& out);

// Every command word of the prompt, for completion.
inline constexpr std::string_view command_words[] = {"@quit", "@distinct", "@dot",   "@relations",
                                                     "@load", "@import",   "@save",  "@export",
                                                     "@sql",  "@explain",  "@format"};

// What the word typed after the text before is, for completion: the relation name of @save
// and @export, the file name of a file command, or something else.
enum class argument_kind { other, relation, file };
argument_kind command_argument(std::string_view before);

// Opens the file at path for reading and fills info; false for a directory or a file that
// cannot be opened.
bool open_input(const char* path, std::ifstream& file, struct stat& info);
