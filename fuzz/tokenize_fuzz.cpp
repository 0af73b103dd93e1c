// Scans arbitrary text token by token, descending into list items, once with a paren_index and
// once without: both scans must agree, and every token and item must lie inside the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "input/tokenize.h"

namespace {

bool inside(std::string_view part, std::string_view text) {
  return part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size();
}

std::string describe(std::string_view text, std::size_t pos) {
  return "text `" + std::string(text) + "' at " + std::to_string(pos);
}

void scan(std::string_view text, const paren_index& parens, int depth) {
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t plain_pos = pos;
    std::size_t indexed_pos = pos;
    std::string_view plain_token, indexed_token;
    std::vector<std::string_view> plain_items, indexed_items;
    const token_kind plain = tokenize(text, plain_pos, plain_token, plain_items);
    const token_kind indexed = tokenize(text, indexed_pos, indexed_token, indexed_items, &parens);

    FUZZ_CHECK(plain == indexed, describe(text, pos));
    FUZZ_CHECK(plain_pos == indexed_pos, describe(text, pos));
    FUZZ_CHECK(plain_token == indexed_token, describe(text, pos));
    FUZZ_CHECK(plain_items == indexed_items, describe(text, pos));
    FUZZ_CHECK(plain_pos <= text.size(), describe(text, pos));
    FUZZ_CHECK(plain_token.empty() || inside(plain_token, text), describe(text, pos));
    for (std::string_view item : plain_items) {
      FUZZ_CHECK(inside(item, text), describe(text, pos));
      if (depth < 8) scan(item, parens, depth + 1);
    }
    if (plain == tok_end) break;
    // Kinds that do not move the position (a blank, a stray character) are stepped over.
    pos = plain_pos > pos ? plain_pos : pos + 1;
  }

  std::string_view trimmed = text;
  trim(trimmed);
  FUZZ_CHECK(inside(trimmed, text) || text.empty(), describe(text, 0));
  FUZZ_CHECK(trimmed.find_first_not_of(' ') == std::string_view::npos ||
                 (trimmed.front() != ' ' && trimmed.back() != ' '),
             describe(text, 0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const paren_index parens(text);
  scan(text, parens, 0);
  return 0;
}
