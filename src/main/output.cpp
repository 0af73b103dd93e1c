#include "main/output.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>

namespace {

// What the signal handlers read. They may run at any moment, so each is set in one step.
const fd_output* volatile registered_output = nullptr;
volatile std::sig_atomic_t terminal_saved = 0;
int terminal_fd = -1;
struct termios saved_terminal {};
volatile std::sig_atomic_t removed_path_set = 0;
char removed_path[PATH_MAX];

// How long the handlers wait for a reader that takes nothing before they give up the rest of
// the output: a stalled reader must not keep an interrupted program alive.
constexpr int reader_patience_ms = 2000;

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : ending_signals) sigaddset(&set, signal_number);
  return set;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// For the handlers: writes in pieces that a pipe takes whole once it has room, and gives up
// when the reader takes nothing for a while. Async-signal-safe.
bool write_patiently(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    pollfd ready{fd, POLLOUT, 0};
    const int polled = ::poll(&ready, 1, reader_patience_ms);
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    const ssize_t written = ::write(fd, data, std::min<std::size_t>(size, PIPE_BUF));
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Holds the ending signals back while the buffer and its bookkeeping change, so a handler
// never sees bytes as unwritten that have gone out, nor the reverse.
class signal_blocker {
 public:
  signal_blocker() {
    const sigset_t block = ending_signal_set();
    sigprocmask(SIG_BLOCK, &block, &saved_);
  }
  ~signal_blocker() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  signal_blocker(const signal_blocker&) = delete;
  signal_blocker& operator=(const signal_blocker&) = delete;

  const sigset_t& saved() const { return saved_; }

 private:
  sigset_t saved_;
};

// What every ending signal does first: the terminal back as it was, no half-written temporary
// file left behind, and the complete lines of the output written out.
void clean_up_on_signal() {
  if (terminal_saved != 0) tcsetattr(terminal_fd, TCSANOW, &saved_terminal);
  if (removed_path_set != 0) ::unlink(removed_path);
  if (const fd_output* out = registered_output) out->write_complete_lines();
}

// The handler of SIGTERM and SIGHUP: after the clean-up the signal ends the program with its
// default action, so the caller sees the status it expects.
void on_termination(int signal_number) {
  clean_up_on_signal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, signal_number);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(signal_number);
  _exit(128 + signal_number);
}

}  // namespace

void fd_output::write_complete_lines() const {
  if (failed_) return;
  const char* begin = pbase();
  const char* end = pptr();
  while (end > begin && end[-1] != '\n') --end;
  write_patiently(fd_, begin, static_cast<std::size_t>(end - begin));
}

fd_output::fd_output(int fd) : fd_(fd), buffer_(std::make_unique<char[]>(buffer_size)) {
  struct stat info {};
  may_stall_ = ::fstat(fd, &info) == 0 &&
               (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || ::isatty(fd) != 0);
  setp(buffer_.get(), buffer_.get() + buffer_size);
}

fd_output::~fd_output() { sync(); }

bool fd_output::write_buffer(bool whole) {
  const signal_blocker blocked;
  char* end = pptr();
  if (!whole) {
    char* line_end = end;
    while (line_end > pbase() && line_end[-1] != '\n') --line_end;
    if (line_end > pbase()) end = line_end;
  }
  if (!failed_ && !may_stall_) {
    failed_ = !write_all(fd_, pbase(), static_cast<std::size_t>(end - pbase()));
    if (failed_) error_ = errno;
    if (!failed_) mark_written(end);
  }
  while (!failed_ && pbase() < end) {
    pollfd ready{fd_, POLLOUT, 0};
    // The ending signals get in only while waiting here, when nothing is half written.
    const int polled = ::ppoll(&ready, 1, nullptr, &blocked.saved());
    if (polled < 0 && errno != EINTR) failed_ = true, error_ = errno;
    if (polled <= 0) continue;
    const ssize_t written = ::write(
        fd_, pbase(), std::min<std::size_t>(static_cast<std::size_t>(end - pbase()), PIPE_BUF));
    if (written < 0) {
      if (errno != EINTR && errno != EAGAIN) failed_ = true, error_ = errno;
      continue;
    }
    mark_written(pbase() + written);
  }
  // What follows the last line end waits for the rest of its line; after a failure nothing
  // more is kept.
  const std::size_t rest = failed_ ? 0 : static_cast<std::size_t>(pptr() - end);
  std::memmove(buffer_.get(), end, rest);
  setp(buffer_.get(), buffer_.get() + buffer_size);
  pbump(static_cast<int>(rest));
  return !failed_;
}

fd_output::int_type fd_output::overflow(int_type c) {
  if (!write_buffer(false)) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize fd_output::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !write_buffer(false)) return done;
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    const std::streamsize chunk = std::min(room, n - done);
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  return done;
}

void fd_output::mark_written(char* written_end) {
  char* const unwritten_end = pptr();
  setp(written_end, epptr());
  pbump(static_cast<int>(unwritten_end - written_end));
}

int fd_output::sync() { return write_buffer(true) ? 0 : -1; }

signal_output::signal_output(const fd_output& out) : previous_(registered_output) {
  registered_output = &out;
}

signal_output::~signal_output() { registered_output = previous_; }

terminal_restorer::terminal_restorer(int fd) {
  if (tcgetattr(fd, &saved_terminal) != 0) return;
  terminal_fd = fd;
  terminal_saved = 1;
}

terminal_restorer::~terminal_restorer() { terminal_saved = 0; }

removed_on_signal::removed_on_signal(const char* path) {
  if (std::strlen(path) >= sizeof removed_path) return;
  std::strcpy(removed_path, path);
  removed_path_set = 1;
}

removed_on_signal::~removed_on_signal() { removed_path_set = 0; }

void on_interrupt(int signal_number) {
  clean_up_on_signal();
  char message[64] = "\nInterrupted with signal ";
  std::size_t len = std::strlen(message);
  char digits[12];
  std::size_t count = 0;
  for (int n = signal_number; n > 0 || count == 0; n /= 10) digits[count++] = char('0' + n % 10);
  while (count > 0) message[len++] = digits[--count];
  message[len++] = '\n';
  write_all(STDERR_FILENO, message, len);
  _exit(16 * signal_number);
}

int replace_file(const std::string& path, const std::function<bool(std::ostream&)>& write) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp_path = dir + "." + base + ".XXXXXX";
  const int fd = ::mkstemp(temp_path.data());
  if (fd < 0) return errno;
  const removed_on_signal removed(temp_path.c_str());
  int error = 0;
  try {
    fd_output buffer(fd);
    std::ostream out(&buffer);
    if (!write(out)) error = ECANCELED;
    out.flush();
    if (error == 0 && !out.good()) error = buffer.error() != 0 ? buffer.error() : EIO;
  } catch (...) {
    ::close(fd);
    ::unlink(temp_path.c_str());
    throw;
  }
  // A new file gets the permissions that creating it directly would give.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (error == 0 && ::fchmod(fd, 0666 & ~mask) != 0) error = errno;
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp_path.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp_path.c_str());
  return error;
}

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_mask = ending_signal_set();
  action.sa_handler = on_interrupt;
  sigaction(SIGINT, &action, nullptr);
  action.sa_handler = on_termination;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}
