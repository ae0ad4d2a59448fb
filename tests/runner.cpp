// The process runner of the test suite: see runner.hpp.

#include "runner.hpp"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace {

// The program and its arguments: the launcher first, when it has one.
std::vector<std::string> command_line(const std::vector<std::string>& args)
{
  std::vector<std::string> argv{FEM1D_LAUNCHER FEM1D_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

} // namespace

#ifdef _WIN32

namespace {

// Closes a handle when it goes out of scope.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  void close()
  {
    if (h != INVALID_HANDLE_VALUE && h != nullptr)
      CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
};

SECURITY_ATTRIBUTES inheritable()
{
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  attributes.bInheritHandle = TRUE;
  return attributes;
}

// A temporary file the child can inherit, removed when the last handle to it closes.
HANDLE temp_file()
{
  char dir[MAX_PATH + 1];
  char path[MAX_PATH + 1];
  if (GetTempPathA(sizeof dir, dir) == 0 || GetTempFileNameA(dir, "f1d", 0, path) == 0)
    throw std::runtime_error("cannot name a temporary file");
  SECURITY_ATTRIBUTES attributes = inheritable();
  const HANDLE file = CreateFileA(
      path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      &attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error(std::string("cannot create ") + path);
  return file;
}

std::string slurp(HANDLE file)
{
  std::string text;
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(file, buffer, sizeof buffer, &count, nullptr) && count > 0)
    text.append(buffer, count);
  return text;
}

// One argument as the C runtime's command-line parser reads it back: in quotes, with
// the quotes inside it and the backslashes before them escaped.
std::string quoted(const std::string& arg)
{
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    result.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, '\\');
  return result + '"';
}

} // namespace

// On Windows, a file-size limit has no counterpart.
Outcome run(const std::vector<std::string>& args, Stdout where, const std::vector<std::string>* env,
            std::size_t, Stdin input)
{
  const Handle out(temp_file());
  const Handle err(temp_file());
  SECURITY_ATTRIBUTES attributes = inheritable();
  Handle in;
  Handle in_writer; // the silent pipe's end that the runner holds, which the child must not
  if (input == Stdin::SilentPipe) {
    if (!CreatePipe(&in.h, &in_writer.h, &attributes, 0) ||
        !SetHandleInformation(in_writer.h, HANDLE_FLAG_INHERIT, 0))
      throw std::runtime_error("cannot create a pipe");
  } else {
    in.h = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                       OPEN_EXISTING, 0, nullptr);
  }
  Handle pipe_writer;

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.h;
  startup.hStdError = err.h;
  switch (where) {
  case Stdout::File:
    startup.hStdOutput = out.h;
    break;
  case Stdout::Closed:
    startup.hStdOutput = INVALID_HANDLE_VALUE;
    break;
  case Stdout::BrokenPipe: {
    HANDLE reader = INVALID_HANDLE_VALUE;
    if (!CreatePipe(&reader, &pipe_writer.h, &attributes, 0))
      throw std::runtime_error("cannot create a pipe");
    CloseHandle(reader);
    startup.hStdOutput = pipe_writer.h;
    break;
  }
  case Stdout::DevFull:
    throw std::logic_error("Windows has no full device");
  case Stdout::Limited:
    throw std::logic_error("Windows has no file-size limit");
  }

  const std::vector<std::string> argv = command_line(args);
  std::string line;
  for (const auto& arg : argv)
    line += (line.empty() ? "" : " ") + quoted(arg);
  std::string block; // the environment: NAME=value strings, each ended by a NUL, then a NUL
  if (env != nullptr) {
    for (const auto& variable : *env)
      block += variable + '\0';
    block += std::string(block.empty() ? 2 : 1, '\0');
  }

  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                      env != nullptr ? block.data() : nullptr, nullptr, &startup, &process))
    throw std::runtime_error("cannot start " + line + ": error " + std::to_string(GetLastError()));
  const Handle thread(process.hThread);
  const Handle child(process.hProcess);
  pipe_writer.close();
  Outcome result;
  if (WaitForSingleObject(child.h, input == Stdin::SilentPipe ? 60000 : INFINITE) == WAIT_TIMEOUT) {
    result.timed_out = true;
    TerminateProcess(child.h, 1);
    WaitForSingleObject(child.h, INFINITE);
  }
  DWORD code = 0;
  GetExitCodeProcess(child.h, &code);

  result.status = static_cast<int>(code);
  result.out = slurp(out.h);
  result.err = slurp(err.h);
  return result;
}

#else

namespace {

std::string slurp(std::FILE* file)
{
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, count);
  return text;
}

// What is waiting in a pipe whose writer has ended, read without waiting for an end of
// file: a process the child started (a Wine server, say) may hold the pipe open.
std::string drain(int fd)
{
  std::string text;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  char buffer[4096];
  ssize_t count;
  while ((count = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  return text;
}

// A new pipe, whose end `given` (0, the reader, or 1, the writer) becomes the child's `fd`;
// the runner keeps the other end.
void pipe_for_child(posix_spawn_file_actions_t& actions, int (&ends)[2], int given, int fd)
{
  if (pipe(ends) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_addclose(&actions, ends[1 - given]);
  posix_spawn_file_actions_adddup2(&actions, ends[given], fd);
  posix_spawn_file_actions_addclose(&actions, ends[given]);
}

} // namespace

// On POSIX, the child starts with SIGPIPE at its default action, whatever the test runner
// does with it.
//
// A file-size limit is a process's own: it is set here for the child alone (posix_spawn
// has no attribute for it, so the runner lowers its own soft limit around the spawn and
// the child inherits it), with SIGXFSZ ignored, which makes the write that crosses it
// fail with EFBIG instead of ending the child. Its stderr is then a pipe, which no file
// limit applies to, so that the message about the cut gets through whole.
Outcome run(const std::vector<std::string>& args, Stdout where, const std::vector<std::string>* env,
            std::size_t limit, Stdin input)
{
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr)
    throw std::runtime_error("tmpfile failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int in_pipe[2] = {-1, -1};
  if (input == Stdin::SilentPipe)
    pipe_for_child(actions, in_pipe, 0, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  int pipe_ends[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  switch (where) {
  case Stdout::File:
  case Stdout::Limited:
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    break;
  case Stdout::DevFull:
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    break;
  case Stdout::Closed:
    posix_spawn_file_actions_addclose(&actions, 1);
    break;
  case Stdout::BrokenPipe:
    if (pipe(pipe_ends) != 0)
      throw std::runtime_error("pipe failed");
    close(pipe_ends[0]);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    break;
  }
  if (where == Stdout::Limited)
    pipe_for_child(actions, err_pipe, 1, 2);
  else
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> argv_strings = command_line(args);
  std::vector<char*> argv;
  for (auto& s : argv_strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings = env ? *env : std::vector<std::string>{};
  std::vector<char*> envp;
  for (auto& s : env_strings)
    envp.push_back(s.data());
  envp.push_back(nullptr);

  rlimit runner_limit{};
  struct sigaction runner_xfsz {};
  if (where == Stdout::Limited) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    rlimit cut{};
    if (getrlimit(RLIMIT_FSIZE, &runner_limit) != 0 ||
        sigaction(SIGXFSZ, &ignore, &runner_xfsz) != 0)
      throw std::runtime_error("cannot read the file-size limit");
    cut = runner_limit;
    cut.rlim_cur = static_cast<rlim_t>(limit);
    if (setrlimit(RLIMIT_FSIZE, &cut) != 0)
      throw std::runtime_error("cannot set a file-size limit");
  }
  pid_t pid;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), env ? envp.data() : environ);
  if (where == Stdout::Limited) {
    setrlimit(RLIMIT_FSIZE, &runner_limit);
    sigaction(SIGXFSZ, &runner_xfsz, nullptr);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (pipe_ends[1] >= 0)
    close(pipe_ends[1]);
  if (err_pipe[1] >= 0)
    close(err_pipe[1]);
  if (in_pipe[0] >= 0)
    close(in_pipe[0]);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + argv_strings[0] + ": " + std::strerror(spawned));

  Outcome result;
  int wstatus = 0;
  if (input == Stdin::SilentPipe) {
    // Polled for a minute, then killed: a child that waits for its input fails the case
    // instead of hanging the suite.
    int waited = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0 && !result.timed_out) {
      if (++waited > 6000) {
        result.timed_out = true;
        kill(pid, SIGKILL);
        waitpid(pid, &wstatus, 0);
      } else {
        usleep(10000);
      }
    }
    close(in_pipe[1]);
  } else {
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
  }
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
  result.out = slurp(out);
  if (err_pipe[0] >= 0) {
    result.err = drain(err_pipe[0]);
    close(err_pipe[0]);
  } else {
    result.err = slurp(err);
  }
  std::fclose(out);
  std::fclose(err);
  return result;
}

#endif

std::string text(const std::string& bytes)
{
  std::string result;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
      result += bytes[i];
  return result;
}
