// Writers for query plans and results in the DOT language. Every node is named after its
// address, so drawing needs no state.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace alg {
class root;

// "p_<address> [label = "<label>"];", the label drawn as it is (dot_label_text).
void dot_node(const root& node, std::ostream& out, std::string_view label);
// The same with a label of two lines: heading, a line break, then text.
void dot_node(const root& node, std::ostream& out, std::string_view heading, std::string_view text);
// "p_<node> -> p_<child>", then the child's whole subtree.
void dot_edge(const root& node, std::ostream& out, const root& child);
}  // namespace alg

namespace logexpr {
class root;

void dot_node(const root& node, std::ostream& out, std::string_view label);
void dot_edge(const root& node, std::ostream& out, const root& child);
}  // namespace logexpr

// The edge from a selection to its condition and the grey box around the condition's tree.
void dot_cluster(const alg::root& selection, std::ostream& out, const logexpr::root& condition);

// The result node: one line with an HTML-like table of the relation's columns, types and rows
// (read to the end from a rewind), then a line closing its block.
void dot_table(std::ostream& out, alg::root& relation);

// Text with every byte that Graphviz cannot take as it is written as the four characters
// \xNN (lowercase hex): bytes that are not valid UTF-8, and the characters that an XML
// document cannot hold (NUL and the other control characters except tab, line feed and
// carriage return; U+FFFE and U+FFFF). Any other text, valid UTF-8 included, is unchanged.
std::string dot_visible_text(std::string_view text);
// Text as it must stand between the double quotes of a label to be drawn as dot_visible_text
// shows it: a backslash becomes \\, a double quote \", and an & that starts a character
// reference (such as &lt;, which Graphviz would draw as <) becomes &amp;.
std::string dot_label_text(std::string_view text);
// A table cell's text, drawn as dot_visible_text shows it: &, < and > become entities.
std::string dot_cell_text(std::string_view text);
