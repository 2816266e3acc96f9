#include "ruk/extract/pdf_text.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

extern char** environ;

namespace ruk::extract {

namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Descriptor() { reset(); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  [[nodiscard]] int get() const { return fd_; }

 private:
  int fd_ = -1;
};

struct SocketPair {
  Descriptor parent;
  Descriptor child;
};

std::optional<SocketPair> socket_pair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
  return SocketPair{Descriptor(fds[0]), Descriptor(fds[1])};
}

std::filesystem::path default_helper() {
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "ruk-pdf-text";
  return executable.parent_path() / "ruk-pdf-text";
}

// The child, ended and reaped whatever happens to the parent's side.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // Waits until the deadline for a clean exit.
  bool exited_cleanly(Clock::time_point deadline) {
    while (true) {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      if (done < 0 && errno != EINTR) return false;
      if (Clock::now() >= deadline) return false;
      ::usleep(2'000);  // the child closed its output and is ending
    }
  }

 private:
  pid_t pid_;
};

}  // namespace

Result<std::string, ExtractError> pdf_text(std::string_view bytes, const PdfLimits& limits) {
  const auto deadline = Clock::now() + limits.deadline;
  auto input = socket_pair();
  auto output = socket_pair();
  if (!input || !output) return fail(ExtractError::kUnreadable);

  const std::string helper = (limits.helper ? *limits.helper : default_helper()).string();
  const std::string cpu = std::to_string(limits.cpu.count());
  const std::string memory = std::to_string(limits.memory_bytes);
  std::vector<char*> argv = {const_cast<char*>(helper.c_str()), const_cast<char*>(cpu.c_str()),
                             const_cast<char*>(memory.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input->child.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output->child.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return fail(ExtractError::kUnreadable);
  Child child(pid);
  input->child.reset();
  output->child.reset();

  const int in = input->parent.get();
  const int out = output->parent.get();
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
  ::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) | O_NONBLOCK);
  std::size_t sent = 0;
  std::string text;
  bool reading = true;
  char buffer[65'536];
  while (reading) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return fail(ExtractError::kUnreadable);
    pollfd fds[2] = {{out, POLLIN, 0}, {in, POLLOUT, 0}};
    const nfds_t count = input->parent.get() >= 0 ? 2 : 1;
    if (::poll(fds, count, static_cast<int>(std::min<long long>(left, 1'000))) < 0) {
      if (errno == EINTR) continue;
      return fail(ExtractError::kUnreadable);
    }
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
      const auto n = ::send(in, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n > 0) sent += static_cast<std::size_t>(n);
      // Done, or the child stopped reading: either way it has all it will take.
      if (sent == bytes.size() || (n < 0 && errno != EAGAIN && errno != EINTR)) input->parent.reset();
    }
    if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
      const auto n = ::read(out, buffer, sizeof buffer);
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > limits.max_output_bytes) {
          text.resize(limits.max_output_bytes);
          return text;  // enough text: the child is ended when it goes
        }
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        reading = false;
      }
    }
  }
  if (!child.exited_cleanly(deadline)) return fail(ExtractError::kUnreadable);
  return text;
}

}  // namespace ruk::extract
