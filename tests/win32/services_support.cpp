/*
 * Starts helper processes for tests, reads their reports line by line and turns their end into a
 * plain number. A Child is forked from the test itself, while a Program is spawned from an
 * argument list with pipes on its input and output. Both read through ReadLineFrom, which leaves
 * bytes past the newline in the object's pending_ for the next call. RunInChild and
 * Program::Finish end in WaitForExit, which kills a process that passes its bound. A pid_ of -1
 * stands for a process that never started or is already reaped, so a repeated Kill does nothing.
 */
#include "services_support.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace servicestest {
namespace {

// A line from `fd`, keeping what follows it in `pending`; nullopt at end of input or when the
// bound passes.
std::optional<std::string> ReadLineFrom(int fd, std::string& pending, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (const auto end = pending.find('\n'); end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    // The time left is worked out anew in each round, so a line that arrives in pieces cannot
    // stretch the wait past the one deadline.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd entry{fd, POLLIN, 0};
    // A negative timeout would make poll wait without end, so a spent deadline is caught before
    // the call.
    if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // Bytes without a closing newline stay in `pending` and are not handed out as a line.
    if (n <= 0) return std::nullopt;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
}

int WaitForExit(pid_t pid, std::chrono::milliseconds bound) {
  int status = 0;
  const bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, bound);
  // SIGKILL cannot be caught, so the blocking waitpid comes to an end and no zombie stays behind.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // The old value is copied before the change, because setenv may invalidate the pointer that
  // getenv gave.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

int RunInChild(const std::function<int()>& body) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and the stdio buffers copied from the test process, which would
  // otherwise run and be flushed twice.
  if (pid == 0) _exit(body());
  if (pid < 0) return -1;
  return WaitForExit(pid, std::chrono::seconds(10));
}

Child::Child(const std::function<void(int)>& body) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(pipe_ends[0]);
    body(pipe_ends[1]);
    _exit(0);
  }
  // If the parent kept this write end open, ReadLine would never see end of input after the child
  // is gone.
  close(pipe_ends[1]);
  report_ = pipe_ends[0];
}

Child::~Child() {
  Kill();
  if (report_ >= 0) close(report_);
}

std::optional<std::string> Child::ReadLine(std::chrono::milliseconds timeout) {
  return ReadLineFrom(report_, pending_, timeout);
}

void Child::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

Program::Program(const std::vector<std::string>& argv) {
  int to_child[2], from_child[2];
  if (pipe(to_child) != 0) return;
  if (pipe(from_child) != 0) {
    close(to_child[0]);
    close(to_child[1]);
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
  // Were the child to keep to_child[1], it would hold its own input open, and closing input_ in
  // Finish would not reach it as end of input.
  for (const int fd : {to_child[0], to_child[1], from_child[0], from_child[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<char*> args;
  std::vector<std::string> copies = argv;
  // The pointers lead into `copies`, which must stay unchanged until the spawn is done.
  for (auto& arg : copies) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
  close(to_child[0]);
  close(from_child[1]);
  input_ = to_child[1];
  output_ = from_child[0];
}

Program::~Program() {
  Kill();
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
}

std::optional<std::string> Program::ReadLine(std::chrono::milliseconds timeout) {
  return ReadLineFrom(output_, pending_, timeout);
}

bool Program::WriteLine(const std::string& line) {
  const std::string text = line + "\n";
  return write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

int Program::Finish(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return -1;
  close(input_);
  input_ = -1;
  const int status = WaitForExit(pid_, timeout);
  // The process is reaped and its id may be reused, so the destructor's Kill must not signal it.
  pid_ = -1;
  return status;
}

void Program::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!condition()) {
    // The deadline is looked at after the condition, so the condition is tried at least once even
    // with a bound of zero.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << contents;
}

}  // namespace servicestest
