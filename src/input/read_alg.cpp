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

// Splits a scheme entry into its column name and type text. Returns false after writing a
// message when the entry is no column name with a known type.
bool split_entry(std::string_view entry, std::string_view& col, std::string_view& type) {
  std::size_t pos = 0;
  std::vector<std::string_view> unused;
  if (tokenize(entry, pos, col, unused) != tok_name) {
    diag("read_alg: expected a column name");
    return false;
  }
  // Exactly one separator character follows the name, whatever it is.
  type = entry.substr(std::min(entry.size(), pos + 1));
  if (!known_type(type)) {
    diag("read_alg: type " + quoted(type) + " is unknown");
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<alg_cnst> read_alg(line_reader& in, const std::shared_ptr<relation_data>& data) {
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

  // The whole scheme is checked before any of it is added to data.
  std::string_view col;
  std::string_view type;
  std::size_t name_bytes = 0;
  for (const std::string_view entry : entries) {
    if (!split_entry(entry, col, type)) return nullptr;
    name_bytes += col.size();
  }
  data->reserve_columns(entries.size(), name_bytes);
  data->begin_relation(name);  // name views line, which the next line replaces
  for (const std::string_view entry : entries) {
    split_entry(entry, col, type);
    data->add_column(col, type);
  }
  entries = {};
  while (in.next_line(line) && !line.empty()) {
    if (!read_row(line, data->rows())) return nullptr;
  }
  return std::make_unique<alg_cnst>(data, data->end_relation());
}

std::unique_ptr<alg_cnst> read_alg(line_reader& in) {
  auto data = std::make_shared<relation_data>();
  std::unique_ptr<alg_cnst> rel = read_alg(in, data);
  data->shrink_to_fit();
  return rel;
}
