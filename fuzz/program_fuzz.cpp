// The whole program on arbitrary bytes: the input before the first "\n%%\n" is the input file,
// the lines after it are typed at the prompt (after "@dot" unless they start with it, so
// alg.dot is written; without a separator the file's query is typed again). The file is run
// once through alg_main with an output file and once through the driver's steps with the
// interactive loop in memory. For a sample of inputs the last alg.dot written goes through
// Graphviz.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "input/line_input.h"
#include "main/driver.h"

namespace {

// Products multiply rows, so few lines and few products keep each input fast.
constexpr std::size_t max_size = 4096;
constexpr std::size_t max_lines = 64;
constexpr std::size_t max_products = 2;

constexpr std::string_view separator = "\n%%\n";

std::size_t count(std::string_view text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

// alg_main installs its own SIGINT handler, and leaves its output file open since the program
// ends right after it; libFuzzer's handler is put back and the descriptors are closed.
int run_alg_main() {
  struct sigaction saved {};
  sigaction(SIGINT, nullptr, &saved);
  bool was_open[64];
  for (int fd = 0; fd < 64; ++fd) was_open[fd] = fcntl(fd, F_GETFD) != -1;
  char program[] = "alg";
  char input[] = "db.txt";
  char output[] = "out.txt";
  char* argv[] = {program, input, output, nullptr};
  const int status = alg_main(3, argv);
  for (int fd = 0; fd < 64; ++fd) {
    if (!was_open[fd] && fcntl(fd, F_GETFD) != -1) close(fd);
  }
  sigaction(SIGINT, &saved, nullptr);
  return status;
}

// The typed lines without the file commands, which would write files under any name the fuzzer
// makes up, or read endless ones such as /dev/zero. The CSV reader has a target of its own.
std::string without_file_commands(std::string_view script) {
  std::string kept;
  while (!script.empty()) {
    const std::size_t end = std::min(script.find('\n'), script.size());
    const std::string_view line = script.substr(0, end);
    const bool file_command = line.starts_with("@save") || line.starts_with("@export") ||
                              line.starts_with("@load") || line.starts_with("@import");
    if (!file_command) kept.append(line) += '\n';
    script.remove_prefix(std::min(end + 1, script.size()));
  }
  return kept;
}

// The steps of an interactive run, with the typed lines read from script.
void run_in_memory(const std::string& script) {
  std::ifstream file("db.txt", std::ios::in | std::ios::binary);
  line_reader in(file.rdbuf());
  std::ostream& out = fuzz::discard();

  std::string_view first_line;
  if (!in.next_line(first_line)) return;
  const std::string query(first_line);
  catalog relations;
  if (in.next_char() >= 0 && !load_relations(in, out, relations)) return;
  if (!run_query(query, relations, out)) return;
  write_introduction(out);
  std::istringstream typed(without_file_commands(script));
  stream_lines lines(typed, out);
  run_interactive(true, relations, out, lines);
}

// The directory each input runs in; libFuzzer's own files stay relative to the directory it
// was started in, so the run changes into this one and back.
std::string work_dir;

void remove_work_dir() {
  for (const char* name : {"db.txt", "out.txt", "alg.dot"}) unlink((work_dir + "/" + name).c_str());
  rmdir(work_dir.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silence_messages();
  work_dir = "/tmp/alg_fuzz_XXXXXX";
  if (const char* tmp = getenv("TMPDIR"); tmp != nullptr && *tmp != '\0')
    work_dir = std::string(tmp) + "/alg_fuzz_XXXXXX";
  if (mkdtemp(work_dir.data()) == nullptr) {
    std::perror("program_fuzz: temporary directory");
    std::exit(1);
  }
  std::atexit(remove_work_dir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size > max_size || count(bytes, "\n") > max_lines || count(bytes, "product(") > max_products)
    return -1;

  const std::size_t split = bytes.find(separator);
  const std::string_view file_bytes = bytes.substr(0, split);
  std::string script = "@dot\n";
  if (split != std::string_view::npos) {
    const std::string_view typed = bytes.substr(split + separator.size());
    // Typed lines that switch the graph on themselves would otherwise switch it off.
    script = typed.starts_with(script) ? std::string(typed) : script + std::string(typed);
  } else {
    const std::string_view query = file_bytes.substr(0, file_bytes.find('\n'));
    script += std::string(query) + "\n@distinct\n" + std::string(query) + "\n";
  }

  const int start_dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (start_dir < 0 || chdir(work_dir.c_str()) != 0) {
    std::perror("program_fuzz: change directory");
    std::exit(1);
  }
  unlink("alg.dot");  // a graph of an earlier input is not this one's
  {
    std::ofstream file("db.txt", std::ios::out | std::ios::binary | std::ios::trunc);
    file.write(file_bytes.data(), static_cast<std::streamsize>(file_bytes.size()));
  }
  const int status = run_alg_main();
  FUZZ_CHECK(status == 0 || status == 1, "alg_main returned " + std::to_string(status));
  run_in_memory(script);
  if (fuzz::in_graphviz_sample(bytes)) {
    std::ifstream dot("alg.dot", std::ios::in | std::ios::binary);
    const std::string graph{std::istreambuf_iterator<char>(dot), std::istreambuf_iterator<char>()};
    if (!graph.empty()) fuzz::check_with_graphviz(graph, std::string(bytes));
  }
  if (fchdir(start_dir) != 0) {
    std::perror("program_fuzz: change directory back");
    std::exit(1);
  }
  close(start_dir);
  return 0;
}
