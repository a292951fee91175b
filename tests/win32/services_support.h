// Helpers for the services tests: private folders, environment, and other processes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace servicestest {

using test_support::TempFolder;

// Sets (or with nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Runs `body` in a forked child and returns its exit status, or -1 if it did not exit.
int RunInChild(const std::function<int()>& body);

// A forked child that runs `body` and reports over a pipe; killed (SIGKILL) when this goes.
class Child {
 public:
  // `body` gets the write end of the report pipe and must not return while it should live on.
  explicit Child(const std::function<void(int report)>& body);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void Kill();
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int report_ = -1;
  std::string pending_;
};

// Another program with its standard input and output on pipes; killed when this goes.
class Program {
 public:
  explicit Program(const std::vector<std::string>& argv);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  bool Started() const { return pid_ > 0; }
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  bool WriteLine(const std::string& line);
  // Closes its input and waits (bounded) for it to end; its exit status or -1.
  int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void Kill();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
};

// Waits for a condition that another process brings about, polling within a bound.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(5));

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

}  // namespace servicestest
