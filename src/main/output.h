// Buffered output to a file descriptor, and the signal handlers that write out its complete
// lines before the program ends.
#pragma once

#include <termios.h>

#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// Collects output in a large buffer and writes it with write(2) when it fills and on every
// flush. The program flushes at the end of each table, before each prompt and before each
// message, so output and messages keep their order. A full buffer is written up to its last
// line end, so what has gone out ends with a complete line whenever a signal ends the program
// (a single line longer than the buffer is the exception). A failed write puts the stream in
// the bad state.
class fd_output final : public std::streambuf {
 public:
  explicit fd_output(int fd);
  ~fd_output() override;
  fd_output(const fd_output&) = delete;
  fd_output& operator=(const fd_output&) = delete;

  // The errno of the write that failed, or 0.
  int error() const { return error_; }
  // Writes the complete lines of the buffer, and nothing else; async-signal-safe, for the
  // handlers of the ending signals.
  void write_complete_lines() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  static constexpr std::size_t buffer_size = std::size_t{1} << 18;

  // Writes the buffered bytes up to the last line end, or all of them when whole, and keeps
  // the rest for later.
  bool write_buffer(bool whole);
  // Takes the bytes before written_end out of the buffer at once, so a handler does not write
  // them again.
  void mark_written(char* written_end);

  int fd_;
  // A pipe, socket or terminal, whose reader may stall: such a device is written in pieces that
  // never block, and the ending signals are let in only while waiting for room.
  bool may_stall_ = false;
  bool failed_ = false;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
};

// Makes out the output whose complete lines the signal handlers write out, for the lifetime of
// the guard; the output registered before it comes back afterwards.
class signal_output {
 public:
  explicit signal_output(const fd_output& out);
  ~signal_output();
  signal_output(const signal_output&) = delete;
  signal_output& operator=(const signal_output&) = delete;

 private:
  const fd_output* previous_;
};

// Keeps the terminal settings that the signal handlers restore before the program ends, for
// the lifetime of the guard: a line editor changes them while it waits for a line.
class terminal_restorer {
 public:
  explicit terminal_restorer(int fd);
  ~terminal_restorer();
  terminal_restorer(const terminal_restorer&) = delete;
  terminal_restorer& operator=(const terminal_restorer&) = delete;
};

// Names a file that the signal handlers remove before the program ends (a temporary file being
// written), for the lifetime of the guard. Paths longer than the room kept for them are not
// removed.
class removed_on_signal {
 public:
  explicit removed_on_signal(const char* path);
  ~removed_on_signal();
  removed_on_signal(const removed_on_signal&) = delete;
  removed_on_signal& operator=(const removed_on_signal&) = delete;
};

// Writes a file at path through write, into a temporary file in the same directory that is
// renamed over path once it is complete and on disk: path keeps its old content or gets the
// whole new one, never a part. A new file gets the permissions that creating it directly would
// give. Returns 0; or ECANCELED when write returned false, or the errno of the step that
// failed, after removing the temporary file (the ending signals remove it too while it is
// being written).
int replace_file(const std::string& path, const std::function<bool(std::ostream&)>& write);

// The SIGINT handler: writes the complete lines of the registered output, then a line end and
// "Interrupted with signal <n>" and a line end on the error stream, and ends the program with
// status 16 * n. Uses only async-signal-safe calls.
void on_interrupt(int signal_number);

// Installs on_interrupt for SIGINT, and for SIGTERM and SIGHUP a handler that writes the
// complete lines of the registered output and then ends the program by the same signal.
void install_interrupt_handler();
