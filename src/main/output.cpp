#include "main/output.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

// The output whose complete lines the interrupt handler writes out.
fd_output* volatile interrupt_output = nullptr;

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

// Keeps SIGINT away while the buffer is written and reset, so no line is written twice.
class interrupt_blocker {
 public:
  interrupt_blocker() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, &saved_);
  }
  ~interrupt_blocker() { sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  interrupt_blocker(const interrupt_blocker&) = delete;
  interrupt_blocker& operator=(const interrupt_blocker&) = delete;

 private:
  sigset_t saved_;
};

}  // namespace

fd_output::fd_output(int fd) : fd_(fd), buffer_(std::make_unique<char[]>(buffer_size)) {
  setp(buffer_.get(), buffer_.get() + buffer_size);
  interrupt_output = this;
}

fd_output::~fd_output() {
  sync();
  if (interrupt_output == this) interrupt_output = nullptr;
}

bool fd_output::write_buffer() {
  interrupt_blocker blocked;
  const auto size = static_cast<std::size_t>(pptr() - pbase());
  if (!failed_ && size > 0 && !write_all(fd_, pbase(), size)) failed_ = true;
  setp(buffer_.get(), buffer_.get() + buffer_size);
  return !failed_;
}

fd_output::int_type fd_output::overflow(int_type c) {
  if (!write_buffer()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize fd_output::xsputn(const char* s, std::streamsize n) {
  std::streamsize done = 0;
  while (done < n) {
    if (pptr() == epptr() && !write_buffer()) return done;
    const auto room = static_cast<std::streamsize>(epptr() - pptr());
    const std::streamsize chunk = std::min(room, n - done);
    std::memcpy(pptr(), s + done, static_cast<std::size_t>(chunk));
    pbump(static_cast<int>(chunk));
    done += chunk;
  }
  return done;
}

int fd_output::sync() { return write_buffer() ? 0 : -1; }

void on_interrupt(int signal_number) {
  if (fd_output* out = interrupt_output) {
    const char* begin = out->pbase();
    const char* end = out->pptr();
    while (end > begin && end[-1] != '\n') --end;
    if (!out->failed_) write_all(out->fd_, begin, static_cast<std::size_t>(end - begin));
  }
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

void install_interrupt_handler() {
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}
