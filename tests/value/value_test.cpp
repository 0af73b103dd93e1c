// Values: ordering, equality, truth, printing, copying (including shared long strings) and the
// name bindings of vm.
#include "value/value.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// Prints a value through its stream operator and returns the text, so every check compares what
// would be printed, for example "'x y'" for a string or "NULL" for a null.
std::string text(const value& v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// A string longer than the 14 bytes kept inline, so copies share one stored block.
const std::string long_text = "a long string of 32 bytes......!";
const std::string other_long_text = "another long string, also stored out of line";

// One case of the parametrised ordering test: a_less and b_less are the expected results of a < b
// and b < a, and equal is the expected a == b, checked both ways; all three false means the pair
// is unordered, as for mixed kinds or two nulls.
struct pair_case {
  const char* name;
  value a;
  value b;
  bool a_less;
  bool b_less;
  bool equal;
};

// The case names become test names, so they must stay unique and use only letters, digits and
// underscores.
std::vector<pair_case> pair_cases() {
  return {
      {"integers_by_sign", value(-5), value(3), true, false, false},
      {"integers_signed_extremes", value(INT_MIN), value(INT_MAX), true, false, false},
      {"equal_integers", value(7), value(7), false, false, true},
      {"upper_case_before_lower_case", value("B"), value("a"), true, false, false},
      {"prefix_first", value("ab"), value("abc"), true, false, false},
      {"empty_string_first", value(""), value("a"), true, false, false},
      {"empty_strings_equal", value(""), value(""), false, false, true},
      {"same_bytes_equal", value("abc"), value("abc"), false, false, true},
      {"high_bytes_after_ascii", value("z"), value("\x80"), true, false, false},
      {"byte_ff_after_byte_80", value("\x80"), value("\xff"), true, false, false},
      {"embedded_nul_after_prefix", value("a"), value("a\0b"s), true, false, false},
      {"embedded_nul_compared", value("a\0b"s), value("a\0c"s), true, false, false},
      {"embedded_nul_equal", value("a\0b"s), value("a\0b"s), false, false, true},
      {"inline_and_long_prefix", value("a long string"), value(long_text), true, false, false},
      {"long_strings_last_byte", value(long_text), value(long_text.substr(0, 31) + "?"), true,
       false, false},
      {"long_strings_equal", value(long_text), value(long_text), false, false, true},
      {"fourteen_and_fifteen_bytes", value(std::string(14, 'x')), value(std::string(15, 'x')), true,
       false, false},
      {"integer_and_string_unordered", value(1), value("1"), false, false, false},
      {"integer_and_long_string_unordered", value(1), value(long_text), false, false, false},
      {"null_and_integer_unordered", value(), value(5), false, false, false},
      {"null_and_string_unordered", value(), value(""), false, false, false},
      {"null_not_equal_to_null", value(), value(), false, false, false},
  };
}

class value_pair : public testing::TestWithParam<pair_case> {};

// Checking both directions catches an operator that is not antisymmetric or not symmetric; "B" <
// "a" holds because 'B' is 0x42 and 'a' 0x61, and "\x80" after "z" shows that bytes compare as
// unsigned.
TEST_P(value_pair, orders_and_compares) {
  const pair_case& c = GetParam();
  EXPECT_EQ(c.a < c.b, c.a_less);
  EXPECT_EQ(c.b < c.a, c.b_less);
  EXPECT_EQ(c.a == c.b, c.equal);
  EXPECT_EQ(c.b == c.a, c.equal);
}

// The lambda names each instance after its case, so a failure reports a name such as
// cases/value_pair.prefix_first.
INSTANTIATE_TEST_SUITE_P(cases, value_pair, testing::ValuesIn(pair_cases()),
                         [](const testing::TestParamInfo<pair_case>& p) { return p.param.name; });

// Unlike < and ==, compare_total orders values across kinds, so mixed columns can be sorted.
TEST(value, compare_total_orders_null_then_integers_then_strings) {
  // Ascending; every value compares below each later one and equal to itself.
  const std::vector<value> ascending = {
      value(),    value(INT_MIN), value(-1),     value(0),         value(INT_MAX), value(""),
      value("B"), value("a"),     value("a\0"s), value(long_text), value("ab"),    value("\x80"),
  };
  for (std::size_t i = 0; i < ascending.size(); ++i) {
    for (std::size_t j = 0; j < ascending.size(); ++j) {
      // Only the sign is checked: (c > 0) - (c < 0) maps any negative result to -1 and any
      // positive one to 1, so a result of -37 still passes; i == j also makes null compare equal
      // to itself here, unlike with ==.
      const int c = compare_total(ascending[i], ascending[j]);
      const int expected = i < j ? -1 : i > j ? 1 : 0;
      EXPECT_EQ((c > 0) - (c < 0), expected) << text(ascending[i]) << " vs " << text(ascending[j]);
    }
  }
}

TEST(value, truth) {
  struct truth_case {
    value v;
    bool is_true;
  };
  // Zero, the empty string and null are false; any other integer, INT_MIN included, and any
  // non-empty string, even "0" or a single zero byte, is true.
  const truth_case cases[] = {
      {value(0), false},  {value(""), false},     {value(), false},     {value(-1), true},
      {value("0"), true}, {value(INT_MIN), true}, {value("\0"s), true}, {value(long_text), true},
  };
  for (const truth_case& c : cases) EXPECT_EQ(c.v.is_true(), c.is_true) << text(c.v);
}

TEST(value, printing) {
  struct print_case {
    value v;
    std::string printed;
  };
  // Strings print between single quotes with their bytes unchanged, embedded zero and high bytes
  // included; INT_MIN checks that the most negative integer prints whole.
  const print_case cases[] = {
      {value("x y"), "'x y'"},
      {value(-42), "-42"},
      {value(0), "0"},
      {value(INT_MIN), "-2147483648"},
      {value(), "NULL"},
      {value(""), "''"},
      {value("it's"), "'it's'"},  // nothing is escaped
      {value("a\0b"s), "'a\0b'"s},
      {value("\xe9\xff"), "'\xe9\xff'"},
      {value(long_text), "'" + long_text + "'"},
  };
  for (const print_case& c : cases) EXPECT_EQ(text(c.v), c.printed);
}

TEST(value, constructors_keep_the_text) {
  EXPECT_EQ(text(value("ab\0cd")), "'ab'");  // a C string ends at its zero byte
  // The s literal keeps all five bytes, so the stored length comes from the string's size and not
  // from a search for a zero byte.
  EXPECT_EQ(text(value("ab\0cd"s)), "'ab\0cd'"s);
  // A 300-byte string checks that a length far past the inline limit is kept whole.
  EXPECT_EQ(text(value(std::string(300, 'q'))), "'" + std::string(300, 'q') + "'");
}

// One value of each representation; assignments between all of them are checked below.
std::vector<std::pair<const char*, value>> samples() {
  // fourteen_bytes is the largest string kept inline, and the two different long strings let
  // assignment replace one shared block with another.
  return {{"null", value()},
          {"integer", value(12)},
          {"inline_string", value("short")},
          {"fourteen_bytes", value(std::string(14, 'f'))},
          {"long_string", value(long_text)},
          {"other_long_string", value(other_long_text)}};
}

TEST(value, copy_and_assignment_between_every_pair_of_kinds) {
  // Each sample is tried as both target and source, 36 pairs, so each kind is also assigned onto
  // its own kind.
  for (const auto& [target_name, target] : samples()) {
    for (const auto& [source_name, source] : samples()) {
      SCOPED_TRACE(std::string(source_name) + " into " + target_name);
      const std::string expected = text(source);

      // The source is copied onto the heap so that reset can free it; a copy that still relied on
      // its storage would then print the wrong text.
      auto original = std::make_unique<value>(source);
      value assigned = target;
      assigned = *original;
      value constructed(*original);
      value moved_into = target;
      // This assigns from a temporary, which covers move assignment over every kind of target.
      moved_into = value(*original);
      value temporary(*original);
      value move_constructed(std::move(temporary));
      original.reset();  // the copies must not depend on the source's lifetime

      EXPECT_EQ(text(assigned), expected);
      EXPECT_EQ(text(constructed), expected);
      EXPECT_EQ(text(moved_into), expected);
      EXPECT_EQ(text(move_constructed), expected);
    }
  }
}

TEST(value, self_assignment_leaves_the_value_unchanged) {
  // samples() returns a temporary vector that the range-for keeps alive until the loop ends, so v
  // always refers to a live element.
  for (auto& [name, v] : samples()) {
    SCOPED_TRACE(name);
    const std::string before = text(v);
    value& alias = v;
    // Through the alias, v is assigned from a reference to itself, first by copy and then by move.
    v = alias;
    EXPECT_EQ(text(v), before);
    v = std::move(alias);
    EXPECT_EQ(text(v), before);
  }
}

TEST(value, copies_of_a_long_string_stay_independent) {
  auto original = std::make_unique<value>(long_text);
  // Eight copies of one long string plus chained, copied from copy 3; the later changes to copies
  // 0, 1 and 4, then freeing original and the whole vector, check that one holder letting go
  // leaves the others' text intact.
  std::vector<value> copies(8, *original);
  value chained = copies[3];
  copies[0] = value(5);                // one copy changes kind
  copies[1] = value(other_long_text);  // one gets another long string
  // Both sides already share one text, so this assignment replaces a block with the same block.
  copies[4] = copies[5];               // assigned from a copy that already shares its text
  original.reset();

  EXPECT_EQ(text(copies[0]), "5");
  EXPECT_EQ(text(copies[1]), "'" + other_long_text + "'");
  for (std::size_t i = 2; i < copies.size(); ++i) {
    EXPECT_EQ(text(copies[i]), "'" + long_text + "'") << i;
  }
  EXPECT_EQ(text(chained), "'" + long_text + "'");
  copies.clear();
  EXPECT_EQ(text(chained), "'" + long_text + "'");
}

// Only target's text and the reassigned source are checked, never what the moved-from value held
// in between.
TEST(value, a_moved_from_value_can_be_reused) {
  value source(long_text);
  value target(std::move(source));
  source = value(other_long_text);
  EXPECT_EQ(text(target), "'" + long_text + "'");
  EXPECT_EQ(text(source), "'" + other_long_text + "'");
}

TEST(value, growing_a_tuple_keeps_every_string) {
  // Reallocation moves the values; inline and shared strings must both survive it.
  tuple row;
  for (int i = 0; i < 100; ++i) {
    // Even i gives one- or two-byte inline strings, and odd i gives strings of 33 or 34 bytes
    // stored out of line.
    row.push_back(i % 2 == 0 ? value(std::to_string(i)) : value(long_text + std::to_string(i)));
  }
  for (int i = 0; i < 100; ++i) {
    const std::string expected = i % 2 == 0 ? std::to_string(i) : long_text + std::to_string(i);
    EXPECT_EQ(text(row[static_cast<std::size_t>(i)]), "'" + expected + "'");
  }
}

// get on an unbound name returns null rather than failing, and the empty name behaves the same
// way.
TEST(vm, unbound_name_gives_null) {
  vm bindings;
  EXPECT_EQ(text(bindings.get("A")), "NULL");
  bindings.set("A", value(1));
  EXPECT_EQ(text(bindings.get("a")), "NULL");  // names are case-sensitive
  EXPECT_EQ(text(bindings.get("")), "NULL");
}

TEST(vm, set_binds_a_copy_and_a_second_set_replaces_it) {
  vm bindings;
  value v(long_text);
  // set stores its own value, so changing v afterwards leaves the binding as it was.
  bindings.set("A", v);
  v = value(3);
  EXPECT_EQ(text(bindings.get("A")), "'" + long_text + "'");

  bindings.set("A", value(7));
  EXPECT_EQ(text(bindings.get("A")), "7");
  // Binding null reads back the same as an unbound name.
  bindings.set("A", value());
  EXPECT_EQ(text(bindings.get("A")), "NULL");
  bindings.set("B", value("b"));
  EXPECT_EQ(text(bindings.get("A")) + " " + text(bindings.get("B")), "NULL 'b'");
}

TEST(vm, get_returns_a_copy) {
  vm bindings;
  bindings.set("A", value(long_text));
  value got = bindings.get("A");
  // Changing the value that get returned leaves the stored binding unchanged.
  got = value(1);
  EXPECT_EQ(text(bindings.get("A")), "'" + long_text + "'");
}

}  // namespace
