#include "main/line_editor.h"

#include <iostream>

bool stream_lines::read_line(std::string_view prompt, std::string& line) {
  out_ << prompt;
  out_.flush();
  if (!out_) return false;
  if (!std::getline(in_, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::unique_ptr<line_source> make_line_source(std::ostream& out, const catalog&) {
  return std::make_unique<stream_lines>(std::cin, out);
}
