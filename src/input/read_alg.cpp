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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Appends the values of one row line to rows: integers (digits) and strings (between single
// quotes) separated by commas. Anything else ends the row. Returns false after writing a
// message when a number does not fit; a value not followed by a comma only gets a warning.
// Scans the line directly rather than through tokenize, as rows are most of a big file; the
// tokens are tokenize's.
bool read_row(std::string_view line, row_store& rows) {
  const std::size_t n = line.size();
  std::size_t pos = 0;
  rows.begin_row();
  while (pos < n) {
    const char c = line[pos];
    if (is_digit(c)) {
      const std::size_t start = pos;
      std::uint64_t number = 0;
      bool fits = true;
      for (; pos < n && is_digit(line[pos]); ++pos) {
        number = number * 10 + static_cast<unsigned>(line[pos] - '0');
        if (number > INT32_MAX) {
          fits = false;
          number = 0;
        }
      }
      if (!fits) {
        diag("read_alg: integer " + quoted(line.substr(start, pos - start)) + " is out of range");
        return false;
      }
      rows.add_int(static_cast<std::int32_t>(number));
    } else if (c == '\'') {
      const void* close = std::memchr(line.data() + pos + 1, '\'', n - pos - 1);
      if (close == nullptr) break;  // an unterminated string is no value
      const auto end = static_cast<std::size_t>(static_cast<const char*>(close) - line.data());
      rows.add_string(line.substr(pos + 1, end - pos - 1));
      pos = end + 1;
    } else {
      break;
    }
    if (pos >= n) break;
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

// Reads one block through next_line(std::string_view&), which returns false at the end.
template <class NextLine>
std::unique_ptr<alg_cnst> read_block(NextLine next_line) {
  std::string_view line;
  if (!next_line(line)) return nullptr;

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
  while (next_line(line) && !line.empty()) {
    if (!read_row(line, *rows)) return nullptr;
  }
  return std::make_unique<alg_cnst>(std::move(rel_name), std::move(col_names), std::move(col_types),
                                    std::move(rows));
}

}  // namespace

std::unique_ptr<alg_cnst> read_alg(std::istream& in) {
  std::string text;
  return read_block([&in, &text](std::string_view& line) {
    if (!std::getline(in, text)) return false;
    line = text;
    return true;
  });
}

std::unique_ptr<alg_cnst> read_alg(line_reader& in) {
  return read_block([&in](std::string_view& line) { return in.next_line(line); });
}
