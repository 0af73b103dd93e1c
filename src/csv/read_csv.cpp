#include "csv/read_csv.h"

#include <csv.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <new>
#include <string_view>
#include <vector>

#include "input/diag.h"
#include "input/tokenize.h"

namespace {

enum class field_kind : std::uint8_t { null, unquoted, quoted };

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
bool int_value(std::string_view text, std::int32_t& out) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  return std::from_chars(text.data(), text.data() + text.size(), out).ec == std::errc();
}

// Collects the fields of every record as libcsv hands them over, then types the columns.
class csv_loader {
 public:
  explicit csv_loader(std::string name) : name_(std::move(name)) {}

  // Parses in to its end; false after the message.
  bool parse(std::streambuf& in);
  std::unique_ptr<alg_cnst> build();

 private:
  static void on_field(void* data, std::size_t size, void* self);
  static void on_record_end(int terminator, void* self);
  void add_field(const char* data, std::size_t size);
  void end_record(int terminator);
  bool fail(const std::string& message);

  std::string name_;
  std::vector<std::string> col_names_;
  // The fields of the rows, in order: their kinds, and their texts one after another.
  std::vector<field_kind> kinds_;
  std::vector<std::size_t> ends_;
  std::string text_;
  std::size_t record_fields_ = 0;  // fields of the record being read
  std::size_t record_breaks_ = 0;  // line feeds inside its quoted fields
  std::size_t line_ = 1;           // the line the record being read starts on
  int last_terminator_ = 0;
  bool header_read_ = false;
  bool stopped_ = false;  // a fault was reported: the rest is ignored
  bool out_of_memory_ = false;
};

void csv_loader::on_field(void* data, std::size_t size, void* self) {
  auto& loader = *static_cast<csv_loader*>(self);
  if (loader.stopped_) return;
  try {
    loader.add_field(static_cast<const char*>(data), size);
  } catch (const std::bad_alloc&) {
    // Nothing may unwind through libcsv.
    loader.out_of_memory_ = loader.stopped_ = true;
  }
}

void csv_loader::on_record_end(int terminator, void* self) {
  auto& loader = *static_cast<csv_loader*>(self);
  if (loader.stopped_) return;
  try {
    loader.end_record(terminator);
  } catch (const std::bad_alloc&) {
    loader.out_of_memory_ = loader.stopped_ = true;
  }
}

void csv_loader::add_field(const char* data, std::size_t size) {
  const bool quoted = quote_seen;
  quote_seen = false;
  ++record_fields_;
  const std::string_view field =
      data == nullptr ? std::string_view() : std::string_view(data, size);
  record_breaks_ += static_cast<std::size_t>(std::count(field.begin(), field.end(), '\n'));
  if (!header_read_) {
    col_names_.emplace_back(field);
    return;
  }
  kinds_.push_back(data == nullptr ? field_kind::null
                   : quoted        ? field_kind::quoted
                                   : field_kind::unquoted);
  text_ += field;
  ends_.push_back(text_.size());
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
    kinds_.push_back(field_kind::null);
    ends_.push_back(text_.size());
    return;
  }
  const std::string where = "import: line " + std::to_string(line);
  if (!header_read_) {
    header_read_ = true;
    for (const std::string& col : col_names_) {
      if (!is_name(col)) {
        fail(where + ": " + quoted(col) + " is not a valid column name");
        return;
      }
    }
    return;
  }
  if (fields != col_names_.size()) {
    fail(where + " has " + std::to_string(fields) + " field" + (fields == 1 ? "" : "s") + ", not " +
         std::to_string(col_names_.size()));
  }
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

bool csv_loader::parse(std::streambuf& in) {
  csv_parser_guard guard;
  quote_seen = false;
  std::vector<char> block(std::size_t{1} << 16);
  std::size_t breaks_before = 0;  // line feeds in the blocks already parsed
  for (;;) {
    const auto got = static_cast<std::size_t>(
        in.sgetn(block.data(), static_cast<std::streamsize>(block.size())));
    if (got == 0) break;
    const std::size_t parsed =
        csv_parse(&guard.parser, block.data(), got, on_field, on_record_end, this);
    if (out_of_memory_) throw std::bad_alloc();
    if (stopped_) return false;
    if (parsed < got) {
      if (csv_error(&guard.parser) != CSV_EPARSE) throw std::bad_alloc();
      const auto at = block.begin() + static_cast<std::ptrdiff_t>(parsed);
      const std::size_t line =
          1 + breaks_before + static_cast<std::size_t>(std::count(block.begin(), at, '\n'));
      return fail("import: line " + std::to_string(line) + ": misplaced quote");
    }
    breaks_before += static_cast<std::size_t>(std::count(block.begin(), block.begin() + got, '\n'));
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
  std::vector<bool> is_int(cols, true);
  std::vector<std::size_t> width(cols, 1);
  for (std::size_t f = 0, begin = 0; f < kinds_.size(); begin = ends_[f], ++f) {
    if (kinds_[f] == field_kind::null) continue;
    const std::size_t col = f % cols;
    const std::string_view text(text_.data() + begin, ends_[f] - begin);
    width[col] = std::max(width[col], text.size());
    std::int32_t unused = 0;
    if (kinds_[f] == field_kind::quoted || !int_value(text, unused)) is_int[col] = false;
  }
  std::vector<std::string> col_types;
  for (std::size_t col = 0; col < cols; ++col)
    col_types.push_back(is_int[col] ? "int" : "char(" + std::to_string(width[col]) + ")");

  auto rows = std::make_shared<row_store>();
  for (std::size_t f = 0, begin = 0; f < kinds_.size(); begin = ends_[f], ++f) {
    const std::size_t col = f % cols;
    if (col == 0) rows->begin_row();
    const std::string_view text(text_.data() + begin, ends_[f] - begin);
    if (kinds_[f] == field_kind::null) {
      rows->add_null();
    } else if (std::int32_t number = 0; is_int[col] && int_value(text, number)) {
      rows->add_int(number);
    } else {
      rows->add_string(text);
    }
    if (col + 1 == cols) rows->end_row();
  }
  return std::make_unique<alg_cnst>(std::move(name_), std::move(col_names_), std::move(col_types),
                                    std::move(rows));
}

}  // namespace

std::unique_ptr<alg_cnst> read_csv(std::streambuf& in, std::string name) {
  csv_loader loader(std::move(name));
  if (!loader.parse(in)) return nullptr;
  return loader.build();
}
