#include "csv/read_csv.h"

#include <csv.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "input/diag.h"
#include "input/tokenize.h"

namespace {

// libcsv hands the first character of every field to the blank test before anything else,
// and it reports neither that test nor the callbacks with a parser or a user pointer: an
// opening quote can only be seen here. Inside a quoted field the test sees a quote again only
// for a doubled one, which leaves the field quoted. The callbacks clear the flag.
bool quote_seen = false;

int no_blanks_but_note_quotes(unsigned char c) {
  if (c == '"') quote_seen = true;
  return 0;  // blanks belong to the field
}

// The value of a field that is a digit run up to 2147483647; false for any other text.
// Scans the digits once, as most fields of a large file are short numbers.
bool int_value(std::string_view text, std::int32_t& out) {
  if (text.empty()) return false;
  std::int64_t n = 0;
  for (const char c : text) {
    const auto digit = static_cast<unsigned>(c - '0');
    if (digit > 9) return false;
    n = n * 10 + digit;
    if (n > INT32_MAX) return false;
  }
  out = static_cast<std::int32_t>(n);
  return true;
}

// Builds the relation while libcsv hands over the fields. A digit run is stored as an integer
// at once; when its column turns out to hold text too, such integers are turned back into
// their text at the end (the few with leading zeros are kept aside for that), so a file is
// read in one pass and held only in its encoded rows.
class csv_loader {
 public:
  explicit csv_loader(std::string name) : name_(std::move(name)) {}

  // Parses in to its end; false after the message.
  bool parse(std::streambuf& in);
  std::unique_ptr<alg_cnst> build();

 private:
  // An integer field whose text is not the integer's own: leading zeros.
  struct odd_digits {
    std::size_t row;
    std::size_t col;
    std::string text;
  };

  static void on_field(void* data, std::size_t size, void* self);
  static void on_record_end(int terminator, void* self);
  // Adds a field: data is nullptr for an empty unquoted one; number is its value when it is an
  // unquoted digit run up to 2147483647, else -1.
  void add_field(const char* data, std::size_t size, bool quoted, std::int32_t number);
  void end_record(int terminator);
  // Reads [begin, end), whole lines without a quote that start at a record start, as libcsv
  // would.
  void parse_plain_lines(const char* begin, const char* end);
  bool fail(const std::string& message);

  std::string name_;
  std::vector<std::string> col_names_;
  row_store rows_;
  std::vector<bool> has_text_;      // per column: a field that is no integer
  std::vector<bool> has_int_;       // per column: a field stored as an integer
  std::vector<std::size_t> width_;  // per column: the longest field in bytes
  std::vector<odd_digits> odd_;
  std::size_t record_fields_ = 0;  // fields of the record being read
  std::size_t record_breaks_ = 0;  // line feeds inside its quoted fields
  std::size_t line_ = 1;           // the line the record being read starts on
  int last_terminator_ = 0;
  bool header_read_ = false;
  // Whether libcsv stands at a record start: it has ended a record at a line feed since its
  // last field.
  bool at_record_start_ = true;
  bool stopped_ = false;  // a fault was reported: the rest is ignored
  bool out_of_memory_ = false;
};

void csv_loader::on_field(void* data, std::size_t size, void* self) {
  auto& loader = *static_cast<csv_loader*>(self);
  loader.at_record_start_ = false;
  if (loader.stopped_) return;
  try {
    const bool quoted = quote_seen;
    quote_seen = false;
    const auto* text = static_cast<const char*>(data);
    std::int32_t number = 0;
    const bool is_int = text != nullptr && !quoted && int_value({text, size}, number);
    loader.add_field(text, size, quoted, is_int ? number : -1);
  } catch (const std::bad_alloc&) {
    // Nothing may unwind through libcsv.
    loader.out_of_memory_ = loader.stopped_ = true;
  }
}

void csv_loader::on_record_end(int terminator, void* self) {
  auto& loader = *static_cast<csv_loader*>(self);
  loader.at_record_start_ = terminator == '\n';
  if (loader.stopped_) return;
  try {
    loader.end_record(terminator);
  } catch (const std::bad_alloc&) {
    loader.out_of_memory_ = loader.stopped_ = true;
  }
}

void csv_loader::add_field(const char* data, std::size_t size, bool quoted, std::int32_t number) {
  const std::string_view field =
      data == nullptr ? std::string_view() : std::string_view(data, size);
  if (quoted)
    record_breaks_ += static_cast<std::size_t>(std::count(field.begin(), field.end(), '\n'));
  const std::size_t col = record_fields_++;
  if (!header_read_) {
    col_names_.emplace_back(field);
    return;
  }
  if (col >= col_names_.size()) return;  // a row too long, reported at its end
  if (col == 0) rows_.begin_row();
  if (data == nullptr) {
    rows_.add_null();
    return;
  }
  width_[col] = std::max(width_[col], size);
  if (number >= 0) {
    rows_.add_int(number);
    has_int_[col] = 1;
    if (field.size() > 1 && field[0] == '0')
      odd_.push_back({rows_.size(), col, std::string(field)});
  } else {
    rows_.add_string(field);
    has_text_[col] = 1;
  }
}

void csv_loader::end_record(int terminator) {
  const std::size_t line = line_;
  line_ += record_breaks_ + (terminator == '\n' ? 1 : 0);
  const std::size_t fields = record_fields_;
  record_fields_ = record_breaks_ = 0;
  const bool crlf_end = terminator == '\n' && last_terminator_ == '\r';
  last_terminator_ = terminator;
  if (fields == 0) {
    // A blank line, or the LF of a CRLF line end.
    if (crlf_end || !header_read_ || col_names_.size() != 1) return;
    rows_.begin_row();
    rows_.add_null();
    rows_.end_row();
    return;
  }
  const auto where = [line] { return "import: line " + std::to_string(line); };
  if (!header_read_) {
    header_read_ = true;
    for (const std::string& col : col_names_) {
      if (!is_name(col)) {
        fail(where() + ": " + quoted(col) + " is not a valid column name");
        return;
      }
    }
    has_text_.assign(col_names_.size(), 0);
    has_int_.assign(col_names_.size(), 0);
    width_.assign(col_names_.size(), 1);
    return;
  }
  if (fields != col_names_.size()) {
    fail(where() + " has " + std::to_string(fields) + " field" + (fields == 1 ? "" : "s") +
         ", not " + std::to_string(col_names_.size()));
    return;
  }
  rows_.end_row();
}

bool csv_loader::fail(const std::string& message) {
  diag(message);
  stopped_ = true;
  return false;
}

// Owns a libcsv parser.
class csv_parser_guard {
 public:
  csv_parser_guard() {
    if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI | CSV_EMPTY_IS_NULL | CSV_REPALL_NL) != 0)
      throw std::bad_alloc();
    csv_set_space_func(&parser, no_blanks_but_note_quotes);
  }
  ~csv_parser_guard() { csv_free(&parser); }
  csv_parser_guard(const csv_parser_guard&) = delete;
  csv_parser_guard& operator=(const csv_parser_guard&) = delete;

  csv_parser parser{};
};

// The first comma, LF or CR in [at, end), or end; eight bytes at a time.
const char* next_separator(const char* at, const char* end) {
  constexpr std::uint64_t ones = 0x0101010101010101;
  constexpr std::uint64_t highs = 0x8080808080808080;
  const auto zero_byte = [](std::uint64_t w) { return (w - ones) & ~w & highs; };
  for (; end - at >= 8; at += 8) {
    std::uint64_t w;
    std::memcpy(&w, at, sizeof w);
    // The lowest flagged byte is exact; only bytes above a match can be flagged wrongly.
    const std::uint64_t found =
        zero_byte(w ^ (ones * ',')) | zero_byte(w ^ (ones * '\n')) | zero_byte(w ^ (ones * '\r'));
    if (found != 0) return at + (std::countr_zero(found) >> 3);
  }
  while (at < end && *at != ',' && *at != '\n' && *at != '\r') ++at;
  return at;
}

void csv_loader::parse_plain_lines(const char* begin, const char* end) {
  bool in_record = false;
  for (const char* field = begin; field < end && !stopped_;) {
    const char* const at = next_separator(field, end);
    const auto size = static_cast<std::size_t>(at - field);
    std::int32_t number = 0;
    const std::int32_t value_of = int_value({field, size}, number) ? number : -1;
    if (*at == ',') {
      add_field(size == 0 ? nullptr : field, size, false, value_of);
      in_record = true;
    } else {
      // As libcsv does: a line end ends the last field unless the record has not begun.
      if (in_record || size != 0) add_field(size == 0 ? nullptr : field, size, false, value_of);
      end_record(*at);
      in_record = false;
    }
    field = at + 1;
  }
}

bool csv_loader::parse(std::streambuf& in) {
  csv_parser_guard guard;
  quote_seen = false;
  std::vector<char> block(std::size_t{1} << 16);
  std::size_t breaks_before = 0;  // line feeds in the blocks already parsed
  at_record_start_ = true;
  for (;;) {
    const auto got = static_cast<std::size_t>(
        in.sgetn(block.data(), static_cast<std::streamsize>(block.size())));
    if (got == 0) break;
    const char* const first = block.data();
    const char* const last = first + got;
    for (const char* at = first; at < last;) {
      // Whole lines without a quote, read from a record start, are split here; libcsv, which
      // looks at every byte through a few calls, reads the rest a line at a time. Both give
      // the same fields and record ends.
      const char* quote =
          static_cast<const char*>(std::memchr(at, '"', static_cast<std::size_t>(last - at)));
      const char* plain_end = quote != nullptr ? quote : last;
      while (plain_end > at && plain_end[-1] != '\n') --plain_end;
      if (at_record_start_ && plain_end > at) {
        parse_plain_lines(at, plain_end);
        at = plain_end;
      } else {
        const char* line_end =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(last - at)));
        const char* slice_end = line_end != nullptr ? line_end + 1 : last;
        at_record_start_ = false;
        const std::size_t parsed =
            csv_parse(&guard.parser, at, static_cast<std::size_t>(slice_end - at), on_field,
                      on_record_end, this);
        if (out_of_memory_) throw std::bad_alloc();
        if (parsed < static_cast<std::size_t>(slice_end - at) && !stopped_) {
          if (csv_error(&guard.parser) != CSV_EPARSE) throw std::bad_alloc();
          const std::size_t line =
              1 + breaks_before + static_cast<std::size_t>(std::count(first, at + parsed, '\n'));
          return fail("import: line " + std::to_string(line) + ": misplaced quote");
        }
        at = slice_end;
      }
      if (stopped_) return false;
    }
    breaks_before += static_cast<std::size_t>(std::count(first, last, '\n'));
  }
  if (csv_fini(&guard.parser, on_field, on_record_end, this) != 0) {
    return fail("import: line " + std::to_string(line_) + ": quote not closed");
  }
  if (out_of_memory_) throw std::bad_alloc();
  if (stopped_) return false;
  if (!header_read_) return fail("import: no header line");
  return true;
}

std::unique_ptr<alg_cnst> csv_loader::build() {
  const std::size_t cols = col_names_.size();
  std::vector<std::string> col_types;
  bool mixed = false;
  for (std::size_t col = 0; col < cols; ++col) {
    col_types.push_back(has_text_[col] ? "char(" + std::to_string(width_[col]) + ")" : "int");
    mixed = mixed || (has_text_[col] && has_int_[col]);
  }
  if (mixed) {
    // The integers of text columns become their text again.
    row_store rows;
    tuple row;
    auto odd = odd_.begin();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      rows_.decode(i, row);
      for (std::size_t col = 0; col < cols; ++col) {
        while (odd != odd_.end() && (odd->row < i || (odd->row == i && odd->col < col))) ++odd;
        if (!has_text_[col] || !row[col].is_int()) continue;
        const bool kept = odd != odd_.end() && odd->row == i && odd->col == col;
        row[col] = value(kept ? odd->text : std::to_string(row[col].as_int()));
      }
      rows.append(row);
    }
    rows_ = std::move(rows);
  }
  return std::make_unique<alg_cnst>(name_, col_names_, col_types, std::move(rows_));
}

}  // namespace

std::unique_ptr<alg_cnst> read_csv(std::streambuf& in, std::string name) {
  csv_loader loader(std::move(name));
  if (!loader.parse(in)) return nullptr;
  return loader.build();
}
