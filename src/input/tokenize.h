// The token scanner shared by the relation reader and both parsers.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// The numbers appear in a parser message, so they are fixed.
enum token_kind : int {
  tok_end = 1,
  tok_other = 2,
  tok_name = 4,
  tok_number = 8,
  tok_string = 16,
  tok_call = 32,
  tok_list = 64,
};

// Removes the blanks (spaces only) at both ends of text and returns it. A text of blanks only
// is left as it is, not emptied.
std::string_view& trim(std::string_view& text);

// Whether the whole text is one name: a letter or full stop first, then letters, digits and
// full stops.
bool is_name(std::string_view text);

// The matching parenthesis of every "(" in one text, found in one pass. Handing it to
// tokenize lets a list scan jump over nested lists, so parsing a deeply nested text does not
// rescan it once per level.
class paren_index {
 public:
  explicit paren_index(std::string_view text);

  // The deepest nesting of parentheses in the text (an unmatched ")" is ignored).
  std::size_t depth() const { return depth_; }
  // For a "(" of the indexed text: sets *known and returns its matching ")", or nullptr when
  // the list is never closed. For any other pointer *known becomes false.
  const char* match(const char* open, bool* known) const;

 private:
  const char* base_;
  std::size_t size_;
  std::size_t depth_ = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> opens_;  // "(" offset, ")" offset
};

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The rules for numbers and strings, shared by tokenize and the row reader, which reads most of
// a big file and so calls them directly.

// A number token: the run of digits at pos. Moves pos past it and sets *fits and *number: false
// when the number does not fit in 32 bits, else true and its value.
// REQUIRES: text[pos] is a digit.
inline std::string_view scan_number(std::string_view text, std::size_t& pos, bool* fits,
                                    std::int32_t* number) {
  const std::size_t start = pos;
  std::uint64_t n = 0;
  *fits = true;
  for (; pos < text.size() && is_digit(text[pos]); ++pos) {
    n = n * 10 + static_cast<std::uint64_t>(text[pos] - '0');
    if (n > INT32_MAX) {
      *fits = false;
      n = 0;
    }
  }
  *number = static_cast<std::int32_t>(n);
  return text.substr(start, pos - start);
}

// A string token: the bytes between the "'" at pos and the next "'". Sets token, moves pos past
// the closing quote and returns true; an unterminated string sets token to the rest of text,
// moves pos to its end and returns false.
// REQUIRES: text[pos] is "'".
inline bool scan_string(std::string_view text, std::size_t& pos, std::string_view& token) {
  const std::size_t close = text.find('\'', pos + 1);
  if (close == std::string_view::npos) {
    token = text.substr(pos + 1);
    pos = text.size();
    return false;
  }
  token = text.substr(pos + 1, close - pos - 1);
  pos = close + 1;
  return true;
}

// The value of a number token: false when it does not fit in 32 bits.
inline bool number_value(std::string_view digits, std::int32_t& out) {
  std::size_t pos = 0;
  bool fits = false;
  scan_number(digits, pos, &fits, &out);
  return fits;
}

// Scans one token of text at pos; see token_kind. A name is letters, digits and full stops
// after a letter or full stop; a name right before "(" is a call and pos stays on the "(".
// A list "(...)" yields its top-level items as views into text: each item unchanged except
// the last, which is trimmed. An unclosed list loses its last item. Nothing skips blanks.
// Which of pos, token and items change depends on the kind.
token_kind tokenize(std::string_view text, std::size_t& pos, std::string_view& token,
                    std::vector<std::string_view>& items, const paren_index* parens = nullptr);
