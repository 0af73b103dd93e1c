// Buffered output to a file descriptor, and the interrupt handler that writes out its complete
// lines before the program ends.
#pragma once

#include <memory>
#include <streambuf>

// Collects output in a large buffer and writes it with write(2) when it fills and on every
// flush. The program flushes at the end of each table, before each prompt and before each
// message, so output and messages keep their order; after an interrupt, the handler writes
// the complete lines still buffered. A failed write puts the stream in the bad state.
class fd_output final : public std::streambuf {
 public:
  explicit fd_output(int fd);
  ~fd_output() override;
  fd_output(const fd_output&) = delete;
  fd_output& operator=(const fd_output&) = delete;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  friend void on_interrupt(int signal_number);
  static constexpr std::size_t buffer_size = std::size_t{1} << 18;

  bool write_buffer();

  int fd_;
  bool failed_ = false;
  std::unique_ptr<char[]> buffer_;
};

// The SIGINT handler: writes the complete lines of the installed output, then a line end and
// "Interrupted with signal <n>" and a line end on the error stream, and ends the program with
// status 16 * n. Uses only async-signal-safe calls.
void on_interrupt(int signal_number);

// Installs on_interrupt for SIGINT.
void install_interrupt_handler();
