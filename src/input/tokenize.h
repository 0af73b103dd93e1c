// The token scanner shared by the relation reader and both parsers.
#pragma once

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

// Scans one token of text at pos; see token_kind. A name is letters, digits and full stops
// after a letter or full stop; a name right before "(" is a call and pos stays on the "(".
// A list "(...)" yields its top-level items as views into text: each item unchanged except
// the last, which is trimmed. An unclosed list loses its last item. Nothing skips blanks.
// Which of pos, token and items change depends on the kind.
token_kind tokenize(std::string_view text, std::size_t& pos, std::string_view& token,
                    std::vector<std::string_view>& items, const paren_index* parens = nullptr);
