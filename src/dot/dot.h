// Writers for query plans and results in the DOT language. Every node is named after its
// address, so drawing needs no state.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace alg {
class root;

// "p_<address> [label = "<label>"];"
void dot_node(const root& node, std::ostream& out, std::string_view label);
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

// A label as it must stand between double quotes: a double quote becomes \" and a run of
// backslashes that would swallow the closing or an escaped quote is doubled. Text without
// those characters is unchanged.
std::string dot_label_text(std::string_view label);
// A table cell's text with &, < and > written as entities.
std::string dot_cell_text(std::string_view cell);
