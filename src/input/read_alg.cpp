#include "input/read_alg.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "input/diag.h"
#include "input/tokenize.h"

namespace {

bool known_type(std::string_view type) {
  return type.starts_with("int") || (type.starts_with("char(") && type.ends_with(")"));
}

// Appends the values of one row line to rows: numbers and strings by the tokenizer's rules,
// separated by commas. Anything else ends the row. Returns false after writing a message when a
// number does not fit; a value not followed by a comma only gets a warning.
bool read_row(std::string_view line, row_store& rows) {
  std::size_t pos = 0;
  rows.begin_row();
  while (pos < line.size()) {
    std::string_view token;
    if (is_digit(line[pos])) {
      bool fits = false;
      std::int32_t number = 0;
      token = scan_number(line, pos, &fits, &number);
      if (!fits) {
        diag("read_alg: integer " + quoted(token) + " is out of range");
        return false;
      }
      rows.add_int(number);
    } else if (line[pos] == '\'' && scan_string(line, pos, token)) {
      rows.add_string(token);
    } else {
      break;  // an unterminated string is no value
    }
    if (pos >= line.size()) break;
    const char separator = line[pos++];
    if (separator != ',') {
      // The row goes on right after the stray character.
      diag("read_alg: expected ',' after value (pos: " + std::to_string(pos) + ", char: '" +
           std::string(1, separator) + "'");
    }
  }
  rows.end_row();
  return true;
}

}  // namespace

std::unique_ptr<alg_cnst> read_alg(line_reader& in) {
  std::string_view line;
  if (!in.next_line(line)) return nullptr;

  std::size_t pos = 0;
  std::string_view name;
  std::vector<std::string_view> entries;
  if (tokenize(line, pos, name, entries) != tok_call) {
    diag("read_alg: expected a scheme name(");
    return nullptr;
  }
  std::string_view ignored;
  tokenize(line, pos, ignored, entries);  // text after the closing ")" is ignored
  if (entries.empty()) {
    // An unclosed list with one column entry: a relation needs at least one column.
    diag("read_alg: expected a column name");
    return nullptr;
  }

  std::vector<std::string> col_names;
  std::vector<std::string> col_types;
  std::vector<std::string_view> unused;
  for (const std::string_view entry : entries) {
    std::size_t entry_pos = 0;
    std::string_view col;
    if (tokenize(entry, entry_pos, col, unused) != tok_name) {
      diag("read_alg: expected a column name");
      return nullptr;
    }
    // Exactly one separator character follows the name, whatever it is.
    const std::string_view type = entry.substr(std::min(entry.size(), entry_pos + 1));
    if (!known_type(type)) {
      diag("read_alg: type " + quoted(type) + " is unknown");
      return nullptr;
    }
    col_names.emplace_back(col);
    col_types.emplace_back(type);
  }

  std::string rel_name(name);  // name views line, which the next line replaces
  auto rows = std::make_shared<row_store>();
  while (in.next_line(line) && !line.empty()) {
    if (!read_row(line, *rows)) return nullptr;
  }
  rows->shrink_to_fit();
  return std::make_unique<alg_cnst>(std::move(rel_name), std::move(col_names), std::move(col_types),
                                    std::move(rows));
}
