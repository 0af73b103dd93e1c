#include "input/tokenize.h"

#include <algorithm>

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool is_name(std::string_view text) {
  if (text.empty() || !(is_letter(text[0]) || text[0] == '.')) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return is_letter(c) || is_digit(c) || c == '.'; });
}

std::string_view& trim(std::string_view& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return text;  // blanks only (or empty): unchanged
  const std::size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
  return text;
}

paren_index::paren_index(std::string_view text) : base_(text.data()), size_(text.size()) {
  if (text.size() >= UINT32_MAX) return;  // unindexed: scans count parentheses instead
  std::vector<std::size_t> stack;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      stack.push_back(opens_.size());
      opens_.emplace_back(static_cast<std::uint32_t>(i), UINT32_MAX);
      depth_ = std::max(depth_, stack.size());
    } else if (text[i] == ')' && !stack.empty()) {
      opens_[stack.back()].second = static_cast<std::uint32_t>(i);
      stack.pop_back();
    }
  }
}

const char* paren_index::match(const char* open, bool* known) const {
  *known = false;
  if (open < base_ || open >= base_ + size_) return nullptr;
  const auto offset = static_cast<std::uint32_t>(open - base_);
  auto it = std::lower_bound(opens_.begin(), opens_.end(), offset,
                             [](const auto& entry, std::uint32_t o) { return entry.first < o; });
  if (it == opens_.end() || it->first != offset) return nullptr;
  *known = true;
  return it->second == UINT32_MAX ? nullptr : base_ + it->second;
}

namespace {

// The scanners of names and lists; each starts at the token's first character.

token_kind scan_name(std::string_view text, std::size_t& pos, std::string_view& token) {
  const std::size_t start = pos;
  while (pos < text.size() && (is_letter(text[pos]) || is_digit(text[pos]) || text[pos] == '.'))
    ++pos;
  token = text.substr(start, pos - start);
  return pos < text.size() && text[pos] == '(' ? tok_call : tok_name;
}

// Walks the list whose "(" is at pos, calls on_item with each of its items, and moves pos past
// it.
template <class OnItem>
void walk_list(std::string_view text, std::size_t& pos, const paren_index* parens,
               const OnItem& on_item) {
  std::size_t depth = 1;
  ++pos;
  std::size_t item_start = pos;
  while (pos < text.size() && depth > 0) {
    const char d = text[pos];
    if (d == '(') {
      bool known = false;
      const char* close = parens != nullptr ? parens->match(text.data() + pos, &known) : nullptr;
      if (known && (close == nullptr || close < text.data() + text.size())) {
        // A nested list belongs to the current item whole; an unclosed one runs to the end.
        pos = close != nullptr ? static_cast<std::size_t>(close - text.data()) + 1 : text.size();
        if (close == nullptr) depth = 2;
        continue;
      }
      ++depth;
    } else if (d == ')') {
      --depth;
    } else if (d == ',' && depth == 1) {
      on_item(text.substr(item_start, pos - item_start));
      item_start = pos + 1;
    }
    ++pos;
  }
  if (depth == 0) {
    // pos is just past the closing ")"; an unclosed list drops its unfinished last item.
    std::string_view last = text.substr(item_start, pos - 1 - item_start);
    on_item(trim(last));
  }
}

token_kind scan_list(std::string_view text, std::size_t& pos, std::vector<std::string_view>& items,
                     const paren_index* parens) {
  // The items are counted first, so that a list of millions of items is stored without the
  // copies of a growing vector.
  std::size_t count = 0;
  std::size_t counted_to = pos;
  walk_list(text, counted_to, parens, [&count](std::string_view) { ++count; });
  items.clear();
  items.reserve(count);
  walk_list(text, pos, parens, [&items](std::string_view item) { items.push_back(item); });
  return tok_list;
}

}  // namespace

token_kind tokenize(std::string_view text, std::size_t& pos, std::string_view& token,
                    std::vector<std::string_view>& items, const paren_index* parens) {
  if (pos >= text.size()) return tok_end;
  const char c = text[pos];
  if (is_letter(c) || c == '.') return scan_name(text, pos, token);
  if (is_digit(c)) {
    bool fits = false;
    std::int32_t number = 0;
    token = scan_number(text, pos, &fits, &number);
    return tok_number;
  }
  if (c == '\'') return scan_string(text, pos, token) ? tok_string : tok_other;
  if (c == '(') return scan_list(text, pos, items, parens);
  return tok_other;
}
