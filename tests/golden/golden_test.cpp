// Black-box runner: runs the built alg binary once per tests/golden/**/*.case file
// and compares its standard output, standard error, exit status and files with the case.
// The case format is described in tests/golden/README.md.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Wall-clock limit for one child process, the alg run or the dot check, after which run_process
// kills it.
constexpr auto run_timeout = std::chrono::seconds(20);
// An expected line whose text is exactly this matches any one actual line; see line_matches.
constexpr const char* any_line = "{{any}}";

// A file named in an input or expect section; dot is set only for expect sections with the dot
// flag.
struct file_text {
  std::string name;
  std::string content;
  bool dot = false;
};

// Parsed case. A missing stdout or stderr section leaves the text empty, so the run must print
// nothing there; stdin_text stays unset when there is no stdin section, and the run then reads
// /dev/null.
struct golden_case {
  std::vector<std::string> args;
  int status = 0;
  std::optional<std::string> stdin_text;
  std::string stdout_text;
  bool stdout_times = false;  // times in the output are masked
  std::string stderr_text;
  std::vector<file_text> inputs;
  std::vector<file_text> expects;
  std::vector<std::string> absent;
};

// Splits on any whitespace with no quoting, so an argument in an args: line can never contain a
// space.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// Parses a case file; on failure returns false with a message in `error`.
bool parse_case(std::string text, golden_case& out, std::string& error) {
  // Guarantees that every line, the last included, ends in '\n', so the find below never returns
  // npos; npos + 1 would wrap to 0 and restart the loop.
  if (!text.empty() && text.back() != '\n') text += '\n';
  std::vector<std::string> lines;  // each keeps its '\n'
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin) + 1;
    lines.push_back(text.substr(begin, end - begin));
    begin = end;
  }

  size_t i = 0;
  // Header lines run until the first line starting with "=== "; a later args: or status: line
  // overwrites an earlier one.
  for (; i < lines.size() && !lines[i].starts_with("=== "); ++i) {
    std::string line = lines[i].substr(0, lines[i].size() - 1);
    if (line.empty() || line[0] == '#') continue;
    if (line.starts_with("args:")) {
      out.args = split_words(line.substr(5));
    } else if (line.starts_with("status:")) {
      std::vector<std::string> words = split_words(line.substr(7));
      // Accepts exactly one all-digit word, so "status: -1" or "status: 1 2" is rejected.
      if (words.size() != 1 || !std::all_of(words[0].begin(), words[0].end(),
                                            [](unsigned char c) { return std::isdigit(c); })) {
        error = "bad status line: " + line;
        return false;
      }
      out.status = std::stoi(words[0]);
    } else {
      error = "unknown header line: " + line;
      return false;
    }
  }

  bool have_stdout = false;
  bool have_stderr = false;
  while (i < lines.size()) {
    // Drops the "=== " prefix and the trailing '\n'; e.g. "=== expect out.dot dot\n" gives
    // {expect, out.dot, dot}.
    std::vector<std::string> header = split_words(lines[i].substr(4, lines[i].size() - 5));
    const std::string where = "section header '" + lines[i].substr(0, lines[i].size() - 1) + "'";
    ++i;
    std::string content;
    // The content is every following line, newlines kept, up to the next "=== " line, so a section
    // body can never contain a line that starts with "=== ".
    for (; i < lines.size() && !lines[i].starts_with("=== "); ++i) content += lines[i];

    if (header.empty()) {
      error = where + ": missing section kind";
      return false;
    }
    const std::string kind = header[0];
    const bool named = kind == "input" || kind == "expect" || kind == "absent";
    if (!named && kind != "stdin" && kind != "stdout" && kind != "stderr") {
      error = where + ": unknown section kind";
      return false;
    }
    size_t first_flag = 1;
    std::string name;
    if (named) {
      if (header.size() < 2) {
        error = where + ": missing file name";
        return false;
      }
      name = header[1];
      first_flag = 2;
    }
    // Held in a set, so a repeated flag counts once.
    std::set<std::string> flags(header.begin() + static_cast<std::ptrdiff_t>(first_flag),
                                header.end());
    const std::set<std::string> known = {"noeol", "crlf", "dot", "times"};
    for (const std::string& flag : flags) {
      // noeol and crlf fit any section; dot fits only expect and times only stdout.
      if (known.count(flag) == 0 || (flag == "dot" && kind != "expect") ||
          (flag == "times" && kind != "stdout")) {
        error = where + ": unknown flag '" + flag + "'";
        return false;
      }
    }
    // noeol drops a single trailing newline, so "abc\n" becomes "abc" and "abc\n\n" becomes
    // "abc\n".
    if (flags.count("noeol") && !content.empty() && content.back() == '\n') content.pop_back();
    // crlf runs after noeol: "a\nb\n" with both flags becomes "a\r\nb".
    if (flags.count("crlf")) {
      std::string converted;
      for (char c : content) {
        if (c == '\n') converted += '\r';
        converted += c;
      }
      content = converted;
    }
    const bool dot = flags.count("dot") != 0;

    if (kind == "input") {
      out.inputs.push_back({name, content, false});
    } else if (kind == "expect") {
      out.expects.push_back({name, content, dot});
    } else if (kind == "absent") {
      // An absent section only names a file that the run must not create.
      if (!content.empty()) {
        error = where + ": an absent section has no content";
        return false;
      }
      out.absent.push_back(name);
    } else if (kind == "stdin") {
      // stdin, stdout and stderr may each appear at most once; input, expect and absent may
      // repeat.
      if (out.stdin_text) {
        error = where + ": stdin given twice";
        return false;
      }
      out.stdin_text = content;
    } else {
      bool& seen = kind == "stdout" ? have_stdout : have_stderr;
      if (seen) {
        error = where + ": " + kind + " given twice";
        return false;
      }
      seen = true;
      (kind == "stdout" ? out.stdout_text : out.stderr_text) = content;
      if (kind == "stdout") out.stdout_times = flags.count("times") != 0;
    }
  }
  return true;
}

struct run_result {
  bool timed_out = false;
  bool exited = false;
  // Only meaningful when spawn_error is empty and timed_out is false.
  int code = 0;  // exit status, or the signal number when !exited
  std::string spawn_error;
};

// Runs `program` with argv `argv` in `cwd`, streams redirected to the named files.
run_result run_process(const std::string& program, const std::vector<std::string>& argv,
                       const fs::path& cwd, const fs::path& in_path, const fs::path& out_path,
                       const fs::path& err_path) {
  run_result result;
  std::vector<char*> c_argv;
  for (const std::string& arg : argv) c_argv.push_back(const_cast<char*>(arg.c_str()));
  c_argv.push_back(nullptr);
  // The paths are turned into strings before fork because fs::path conversion allocates, which the
  // child must not do.
  const std::string cwd_text = cwd.string();
  const std::string in_text = in_path.string();
  const std::string out_text = out_path.string();
  const std::string err_text = err_path.string();

  const pid_t pid = fork();
  if (pid < 0) {
    result.spawn_error = std::string("fork failed: ") + std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // Only async-signal-safe calls between fork and exec.
    int in_fd = open(in_text.c_str(), O_RDONLY);
    int out_fd = open(out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = open(err_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 ||
        dup2(err_fd, 2) < 0 || chdir(cwd_text.c_str()) != 0) {
      // Status 126 marks a failed redirect or chdir in the child, apart from 127 for a failed exec
      // below.
      _exit(126);
    }
    close(in_fd);
    close(out_fd);
    close(err_fd);
    // execv does not search PATH, so program must be a path; find_on_path supplies one for dot.
    execv(program.c_str(), c_argv.data());
    const char msg[] = "golden runner: exec failed\n";
    // The result is stored only to quiet the unused-result warning; nothing can be done if this
    // write fails.
    ssize_t ignored = write(2, msg, sizeof msg - 1);
    (void)ignored;
    _exit(127);
  }

  // Polls with WNOHANG every 5 ms, so the deadline can be checked without a signal or a second
  // thread.
  const auto deadline = std::chrono::steady_clock::now() + run_timeout;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    // An EINTR from waitpid is retried on the next pass.
    if (done < 0 && errno != EINTR) {
      result.spawn_error = std::string("waitpid failed: ") + std::strerror(errno);
      return result;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // The blocking waitpid after SIGKILL reaps the child, so no zombie is left behind.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      result.timed_out = true;
      return result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  result.exited = WIFEXITED(status);
  // A child that was signalled reports its signal number in code, which describe prints with its
  // name.
  result.code = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  return result;
}

// Makes every byte visible: control characters and backslashes as escapes, and
// the line end as a literal \n, so blanks, CRs and missing newlines show up.
std::string visible(const std::string& line) {
  std::string out;
  for (unsigned char c : line) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The remaining control bytes and DEL show as two hex digits, e.g. ESC as "\x1b".
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// Example: one line gives "1 line", three give "3 lines", none gives "empty".
std::string count_lines(const std::vector<std::string>& lines) {
  if (lines.empty()) return "empty";
  return std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines");
}

// Keeps each '\n' on its line, and the last line may lack one: "a\nb" gives {"a\n", "b"}, and
// empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t begin = 0; begin < text.size();) {
    size_t end = text.find('\n', begin);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(begin, end - begin));
    begin = end;
  }
  return lines;
}

// A wildcard stands for exactly one line and must agree on the line end: "{{any}}\n" matches "x\n"
// but not a final "x" without newline.
bool line_matches(const std::string& expected, const std::string& actual) {
  const bool expected_eol = !expected.empty() && expected.back() == '\n';
  const bool actual_eol = !actual.empty() && actual.back() == '\n';
  const std::string body = expected_eol ? expected.substr(0, expected.size() - 1) : expected;
  if (body == any_line) return expected_eol == actual_eol;
  return expected == actual;
}

// Compares with `{{any}}` lines as wildcards; returns an empty string on a match,
// otherwise a readable report of both texts.
std::string compare(const std::string& what, const std::string& expected,
                    const std::string& actual) {
  const std::vector<std::string> want = split_lines(expected);
  const std::vector<std::string> got = split_lines(actual);
  size_t line = 0;
  while (line < want.size() && line < got.size() && line_matches(want[line], got[line])) ++line;
  // The texts agree only when both were used up together; extra lines on either side count as a
  // difference.
  if (line == want.size() && line == got.size()) return "";

  std::ostringstream report;
  // line is zero-based, so the report adds 1; the ">" marker then flags that line in both
  // listings, or only in the longer one.
  report << what << " differs, first at line " << line + 1 << "\n  expected (" << count_lines(want)
         << "):\n";
  for (size_t i = 0; i < want.size(); ++i) {
    report << (i == line ? " >" : "  ") << std::setw(4) << i + 1 << "| " << visible(want[i])
           << "\n";
  }
  report << "  actual (" << count_lines(got) << "):\n";
  for (size_t i = 0; i < got.size(); ++i) {
    report << (i == line ? " >" : "  ") << std::setw(4) << i + 1 << "| " << visible(got[i]) << "\n";
  }
  return report.str();
}

// Replaces the number of every "time=<digits>.<digits> ms" by "*".
std::string mask_times(const std::string& text) {
  // Returns the index of the first non-digit at or after at.
  const auto digits_end = [&text](size_t at) {
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    return at;
  };
  std::string out;
  size_t done = 0;
  // Searching again from at + 1 also checks a "time=" that starts inside text just skipped.
  for (size_t at = text.find("time="); at != std::string::npos; at = text.find("time=", at + 1)) {
    const size_t number = at + 5;
    const size_t point = digits_end(number);
    // Needs at least one digit and then a '.'; e.g. "time=5 ms" and "time=.5 ms" stay as they are.
    if (point == number || point >= text.size() || text[point] != '.') continue;
    const size_t fraction_end = digits_end(point + 1);
    // Needs at least one fraction digit and then " ms", so "time=12.5 ms" becomes "time=* ms"
    // while "time=12.5 s" is left alone.
    if (fraction_end == point + 1 || text.compare(fraction_end, 3, " ms") != 0) continue;
    out += text.substr(done, number - done) + "*";
    done = fraction_end;
  }
  return out + text.substr(done);
}

// Replaces every 0x<hex> address by P1, P2, ... in order of first appearance.
std::string name_addresses(const std::string& text) {
  // Maps each distinct address text to its name; the same address always gets the same name within
  // one text.
  std::map<std::string, std::string> names;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t end = i;
    if (text.compare(i, 2, "0x") == 0) {
      end = i + 2;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    }
    // A "0x" with no hex digit after it is copied unchanged.
    if (end <= i + 2) {
      out += text[i++];
      continue;
    }
    std::string& name = names[text.substr(i, end - i)];
    if (name.empty()) {
      name = "P";
      // The map already holds the new entry, so its size is the next number: "0x1a 0x2b 0x1a"
      // gives "P1 P2 P1".
      name += std::to_string(names.size());
    }
    out += name;
    i = end;
  }
  return out;
}

// Returns the first executable named program in a PATH directory; empty PATH entries are skipped
// instead of being read as the current directory.
std::optional<std::string> find_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::istringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// A spawn error is reported first, then a timeout, then the exit status or the signal.
std::string describe(const run_result& result) {
  if (!result.spawn_error.empty()) return result.spawn_error;
  if (result.timed_out) {
    return "did not finish within " + std::to_string(run_timeout.count()) + " s and was killed";
  }
  if (result.exited) return "exited with status " + std::to_string(result.code);
  const char* signal_name = strsignal(result.code);
  return "died by signal " + std::to_string(result.code) + " (" +
         (signal_name ? signal_name : "unknown") + ")";
}

// Graphviz renders the file to /dev/null; if dot is not on PATH the check is skipped with a
// notice, and the case can still pass.
void check_dot_file(const fs::path& file, const fs::path& scratch) {
  const std::optional<std::string> dot = find_on_path("dot");
  if (!dot) {
    std::fprintf(stderr, "NOTICE: graphviz not installed, %s not validated\n",
                 file.filename().c_str());
    return;
  }
  const run_result result =
      run_process(*dot, {"dot", "-Tsvg", "-o", "/dev/null", file.string()}, scratch, "/dev/null",
                  scratch / "dot.out", scratch / "dot.err");
  const std::string messages = read_file(scratch / "dot.err");
  // The one message allowed is Graphviz's warning about the "table" shape that the
  // format carries and that it draws as a box.
  bool only_shape_warning = true;
  for (const std::string& line : split_lines(messages)) {
    // Every stderr line must be exactly that warning; empty stderr passes too.
    only_shape_warning &= line == "Warning: using box for unknown shape table\n";
  }
  EXPECT_TRUE(result.exited && result.code == 0 && only_shape_warning)
      << "dot -Tsvg rejects " << file.filename() << " or warns: " << describe(result) << "\n"
      << messages;
}

// Case names are relative paths with forward slashes, sorted so the test order does not depend on
// directory order.
std::vector<std::string> find_cases() {
  std::vector<std::string> cases;
  const fs::path root = ALG_GOLDEN_CASES_DIR;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".case") {
      cases.push_back(entry.path().lexically_relative(root).generic_string());
    }
  }
  std::sort(cases.begin(), cases.end());
  return cases;
}

class golden : public ::testing::TestWithParam<std::string> {};

TEST_P(golden, run) {
  const fs::path case_path = fs::path(ALG_GOLDEN_CASES_DIR) / GetParam();
  golden_case c;
  std::string error;
  ASSERT_TRUE(parse_case(read_file(case_path), c, error)) << case_path.string() << ": " << error;

  // The scratch directory holds the child's stdin, stdout and stderr files and dot's output; work,
  // inside it, is alg's working directory, so relative output paths land there.
  test_support::temp_dir scratch("alg-golden");
  ASSERT_FALSE(scratch.path().empty()) << "cannot create a temporary directory";
  const fs::path work = scratch.path() / "work";
  fs::create_directory(work);
  for (const file_text& input : c.inputs) {
    const fs::path target = work / input.name;
    // An input name may include directories, which are created first.
    fs::create_directories(target.parent_path());
    write_file(target, input.content);
  }
  fs::path stdin_path = "/dev/null";
  if (c.stdin_text) {
    stdin_path = scratch.path() / "stdin";
    write_file(stdin_path, *c.stdin_text);
  }

  // argv[0] is always "alg", whatever path ALG_BINARY has.
  std::vector<std::string> argv = {"alg"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  const run_result result = run_process(ALG_BINARY, argv, work, stdin_path,
                                        scratch.path() / "stdout", scratch.path() / "stderr");
  // Without a child run no exit status or output exists, so the test stops here.
  ASSERT_TRUE(result.spawn_error.empty()) << result.spawn_error;

  EXPECT_TRUE(result.exited && result.code == c.status)
      << "expected exit status " << c.status << ", but alg " << describe(result);
  // Masking touches only the actual output; the expected stdout text must already say "time=* ms".
  const std::string out_diff =
      compare("standard output", c.stdout_text,
              c.stdout_times ? mask_times(read_file(scratch.path() / "stdout"))
                             : read_file(scratch.path() / "stdout"));
  EXPECT_TRUE(out_diff.empty()) << out_diff;
  const std::string err_diff =
      compare("standard error", c.stderr_text, read_file(scratch.path() / "stderr"));
  EXPECT_TRUE(err_diff.empty()) << err_diff;

  for (const file_text& expect : c.expects) {
    const fs::path file = work / expect.name;
    if (!fs::is_regular_file(file)) {
      ADD_FAILURE() << "file " << expect.name << " was not written";
      continue;
    }
    std::string actual = read_file(file);
    if (expect.dot) {
      // Addresses are renamed only for comparison; Graphviz checks the file as written on disk.
      actual = name_addresses(actual);
      check_dot_file(file, scratch.path());
    }
    const std::string diff = compare("file " + expect.name, expect.content, actual);
    EXPECT_TRUE(diff.empty()) << diff;
  }
  for (const std::string& name : c.absent) {
    // Checks the path inside work, so the file must not exist there in any form, directory
    // included.
    EXPECT_FALSE(fs::exists(work / name)) << "file " << name << " should not exist";
  }
}

INSTANTIATE_TEST_SUITE_P(cases, golden, ::testing::ValuesIn(find_cases()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           // Removes the ".case" suffix and turns every other character into '_',
                           // e.g. "cli/run-1.case" becomes "cli_run_1".
                           std::string name = param.param.substr(0, param.param.size() - 5);
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
