// Runs fem1d as a child process and checks the report it prints.
//
// The whole report is compared byte for byte against a stored copy, x included: fem1d is
// built so that its single-precision QR solve rounds the same way on every platform. The
// solution is also held to the exact x(i) = -500 h i, so that the stored copy cannot drift
// from what x means. Standard output is a text stream: on Windows every line end is
// written as CR LF, and the report is read back as text before it is compared.
//
// The fem1d under test need not be this build's, nor run where the tests do: the build
// names the program (FEM1D_PROGRAM), the command that starts it (FEM1D_LAUNCHER: an
// emulator, Wine or a WebAssembly runtime) and its platform (FEM1D_TARGET_LINUX for Linux
// with glibc, _POSIX, _WINDOWS or _WASI), which decides the cases that apply.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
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

// Where the child's standard output goes: a file, the full device, nowhere (closed), a
// pipe whose reader has already gone, or a file that may grow to a given number of bytes
// and no further (a file-size limit, with the signal that enforces it ignored).
enum class Stdout { File, DevFull, Closed, BrokenPipe, Limited };

struct Outcome {
  std::string out;
  std::string err;
  int status = -1; // the exit status, or -1 if the child was ended by a signal
  int signal = 0;  // the signal that ended the child, on POSIX
};

#if defined(FEM1D_TARGET_LINUX) || defined(FEM1D_TARGET_POSIX)
#define FEM1D_TARGET_HAS_SIGNALS 1
#endif

// The program and its arguments: the launcher first, when it has one.
std::vector<std::string> command_line(const std::vector<std::string>& args)
{
  std::vector<std::string> argv{FEM1D_LAUNCHER FEM1D_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

#ifdef _WIN32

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

// Runs fem1d with the given arguments and environment (the test's own when none is
// given), stdin on NUL, stderr captured, and stdout as `where` says.
Outcome run(const std::vector<std::string>& args = {}, Stdout where = Stdout::File,
            const std::vector<std::string>* env = nullptr)
{
  const Handle out(temp_file());
  const Handle err(temp_file());
  SECURITY_ATTRIBUTES attributes = inheritable();
  const Handle in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes,
                              OPEN_EXISTING, 0, nullptr));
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
  WaitForSingleObject(child.h, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.h, &code);

  Outcome result;
  result.status = static_cast<int>(code);
  result.out = slurp(out.h);
  result.err = slurp(err.h);
  return result;
}

#else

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

// Runs fem1d with the given arguments and environment (the test's own when none is
// given), stdin on /dev/null, stderr captured, and stdout as `where` says; `limit` is the
// size a Stdout::Limited file may reach. The child starts with SIGPIPE at its default
// action, whatever the test runner does with it.
//
// A file-size limit is a process's own: it is set here for the child alone (posix_spawn
// has no attribute for it, so the runner lowers its own soft limit around the spawn and
// the child inherits it), with SIGXFSZ ignored, which makes the write that crosses it
// fail with EFBIG instead of ending the child. Its stderr is then a pipe, which no file
// limit applies to, so that the message about the cut gets through whole.
Outcome run(const std::vector<std::string>& args = {}, Stdout where = Stdout::File,
            const std::vector<std::string>* env = nullptr, std::size_t limit = 0)
{
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr)
    throw std::runtime_error("tmpfile failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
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
  if (where == Stdout::Limited) {
    if (pipe(err_pipe) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_addclose(&actions, err_pipe[0]);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, err_pipe[1]);
  } else {
    posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);
  }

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
  if (spawned != 0)
    throw std::runtime_error("cannot start " + argv_strings[0] + ": " + std::strerror(spawned));

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  Outcome result;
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

// The text a text stream carries: CR LF read as LF.
std::string text(const std::string& bytes)
{
  std::string result;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
      result += bytes[i];
  return result;
}

std::string read_file(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string golden(const char* name)
{
  return read_file(std::string(FEM1D_GOLDEN_DIR) + "/" + name);
}

std::vector<std::string> lines(const std::string& text)
{
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    result.push_back(line);
  return result;
}

// The report is written once and read by several tests.
const Outcome& report()
{
  static const Outcome r = run();
  return r;
}

const std::string& report_text()
{
  static const std::string t = text(report().out);
  return t;
}

TEST(Report, SucceedsWithTheReportOnStdoutAlone)
{
  EXPECT_EQ(report().status, 0);
  EXPECT_EQ(report().err, "");
}

// Each line end is the platform's text line end: LF, or CR LF on Windows. A CR anywhere
// else, or a bare LF on Windows, means the stream was not written as text.
TEST(Report, EndsEachLineAsATextStreamDoes)
{
  const std::string& out = report().out;
#ifdef FEM1D_TARGET_WINDOWS
  const std::string line_end = "\r\n";
#else
  const std::string line_end = "\n";
#endif
  std::size_t ends = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\r' && out[i] != '\n')
      continue;
    ASSERT_EQ(out.compare(i, line_end.size(), line_end), 0) << "at byte " << i;
    i += line_end.size() - 1;
    ++ends;
  }
  EXPECT_EQ(ends, 25u);
}

// The stored report was written by fem1d itself. A change in the assembly, the layout or
// the decomposition (another pivoting, another solver) changes some of its bytes.
TEST(Report, IsExactlyTheStoredText) { EXPECT_EQ(report_text(), golden("report.txt")); }

TEST(Report, HasTwentySixLinesWithNoTrailingSpaceAndNoFinalNewline)
{
  const std::string& out = report_text();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25);
  EXPECT_NE(out.back(), '\n');
  const auto all = lines(out);
  ASSERT_EQ(all.size(), 26u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].empty()) {
      EXPECT_NE(all[i].back(), ' ') << "line " << i + 1 << ": \"" << all[i] << '"';
    }
  }
}

// x is the last 8 lines, an aligned column near the exact solution x(i) = -500 h i. The
// report prints 6 significant digits, so the printed value can be off by half a unit of
// its last digit (0.05 from node 4 on), and the single-precision solve adds a few
// hundredths; a wrong h, load or stiffness entry moves some entry by far more.
TEST(Report, SolutionIsAnAlignedColumnNearTheExactSolution)
{
  const auto all = lines(report_text());
  ASSERT_EQ(all.size(), 26u);
  const std::vector<std::string> x(all.end() - 8, all.end());

  // The field width is that of the widest entry without its padding.
  std::size_t width = 0;
  for (const auto& line : x) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos)
      width = std::max(width, line.size() - start);
  }

  const float h = 100.0f / 7;
  const double tolerance = 0.1;
  for (std::size_t i = 0; i < x.size(); ++i) {
    SCOPED_TRACE("x(" + std::to_string(i) + ") printed as \"" + x[i] + '"');
    const std::size_t start = x[i].find_first_not_of(' ');
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(x[i].size(), width);
    const std::string number = x[i].substr(start);
    EXPECT_EQ(number.find(' '), std::string::npos);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    EXPECT_EQ(*end, '\0');
    EXPECT_NEAR(value, -500.0 * h * static_cast<double>(i), tolerance);
  }
}

// True if the locale `name` is installed and writes numbers with a decimal comma.
bool has_decimal_comma(const std::string& name)
{
  try {
    return std::use_facet<std::numpunct<char>>(std::locale(name)).decimal_point() == ',';
  } catch (const std::runtime_error&) {
    return false;
  }
}

// The program reads no arguments and no environment, and writes every entry of K and
// f itself: however it is started, and whatever the allocator left in its storage, the
// report is the same.
struct Invocation {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::string locale; // a locale the case needs installed, or empty
};

void PrintTo(const Invocation& invocation, std::ostream* os) { *os << invocation.name; }

class SameReport : public ::testing::TestWithParam<Invocation> {};

TEST_P(SameReport, AsAPlainRun)
{
  const Invocation& invocation = GetParam();
  if (!invocation.locale.empty()) {
    // Without the locale, a program that follows the user's locale would pass unseen.
    ASSERT_TRUE(has_decimal_comma(invocation.locale))
        << "the locale " << invocation.locale
        << " is not installed here, so this case cannot tell whether fem1d follows it ("
        << FEM1D_LOCALE_HINT << ")";
  }
  const Outcome r = run(invocation.args, Stdout::File, &invocation.env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, report().out);
}

const std::vector<Invocation> invocations = {
    {"EmptyEnvironment", {}, {}, ""},
    {"Arguments", {"--help", "-v", "7", "", "a \"b\" c\\"}, {}, ""},
#ifdef FEM1D_TARGET_HAS_SIGNALS
    // A locale whose numbers have a decimal comma. The C++ library of MinGW-w64 knows
    // only the "C" locale, and a WebAssembly module sees no environment: both leave this
    // case out.
    {"Locale", {}, {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"}, "de_DE.UTF-8"},
#endif
#ifdef FEM1D_TARGET_LINUX
    // glibc fills every fresh allocation with junk, the complement of this byte. Other C
    // libraries ignore the variable, so they leave this case out.
    {"JunkInFreshStorage", {}, {"MALLOC_PERTURB_=165"}, ""},
#endif
};

INSTANTIATE_TEST_SUITE_P(Invocations, SameReport, ::testing::ValuesIn(invocations),
                         [](const auto& info) { return std::string(info.param.name); });

// A report that cannot be written is a failure: one line on stderr with the reason the
// program's C library gives, and status 1.
struct WriteFailure {
  const char* name;
  Stdout where;
  const char* reason;
};

void PrintTo(const WriteFailure& failure, std::ostream* os) { *os << failure.name; }

class WriteFailures : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFailures, AreReportedWithTheReason)
{
  const WriteFailure& failure = GetParam();
  const Outcome r = run({}, failure.where);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(text(r.err), std::string("fem1d: write error: ") + failure.reason + "\n");
}

// The full device is the test runner's: it needs the tests to run on Linux, and then
// serves a Windows fem1d under Wine too, which reports it as a full disk.
// Windows and WASI have no SIGPIPE: there a pipe whose reader has gone fails the write,
// with EINVAL from Windows' C runtime. A WebAssembly runtime hands the module a stdout of
// its own even where the caller's was closed (Node opens /dev/null), so no failure shows.
const std::vector<WriteFailure> write_failures = {
#ifdef __linux__
    {"DevFull", Stdout::DevFull, "No space left on device"},
#endif
#ifdef FEM1D_TARGET_WINDOWS
    {"BrokenPipe", Stdout::BrokenPipe, "Invalid argument"},
#endif
#ifdef FEM1D_TARGET_WASI
    {"BrokenPipe", Stdout::BrokenPipe, "Broken pipe"},
#else
    {"Closed", Stdout::Closed, "Bad file descriptor"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Stdout, WriteFailures, ::testing::ValuesIn(write_failures),
                         [](const auto& info) { return std::string(info.param.name); });

#ifndef _WIN32
// The report is written in a few writes (a flush after K, after f, and at the end), and
// each of them can fail: a report cut at any byte, by a file-size limit, must end with
// the reason and status 1, never with status 0, and what was written must be the start of
// the report. A report that just fits is no failure. The runner sets the limit, so it
// must be a POSIX one; the fem1d under it may be of any platform. Windows has no such
// limit: Wine reports the refused write as a device error (ERROR_GEN_FAILURE), which
// Windows' C runtime turns into EINVAL, while a full disk is "No space left on device".
TEST(Report, IsAWriteErrorWhereverItIsCut)
{
#ifdef FEM1D_TARGET_WINDOWS
  const std::string reason = "Invalid argument";
#else
  const std::string reason = "File too large";
#endif
  const std::string message = "fem1d: write error: " + reason + "\n";
  const std::string& full = report().out;
  ASSERT_FALSE(full.empty());
  std::size_t wrong = 0;
  for (std::size_t n = 0; n <= full.size(); ++n) {
    const Outcome r = run({}, Stdout::Limited, nullptr, n);
    const bool cut = n < full.size();
    const bool right = r.out == full.substr(0, n) && r.status == (cut ? 1 : 0) &&
                       text(r.err) == (cut ? message : "");
    if (!right && ++wrong <= 3)
      ADD_FAILURE() << "limit " << n << " of " << full.size() << " bytes: status " << r.status
                    << ", signal " << r.signal << ", " << r.out.size()
                    << " bytes written, stderr \"" << r.err << '"';
  }
  EXPECT_EQ(wrong, 0u) << "limits that went wrong, of " << full.size() + 1;
}
#endif

#ifdef FEM1D_TARGET_HAS_SIGNALS
// On POSIX systems a write into a pipe whose reader has gone raises SIGPIPE, and its
// default action ends the program, as it ends any filter in a pipeline (fem1d | head -1).
TEST(Report, IsEndedBySigpipeWhenTheReaderHasGone)
{
  const Outcome r = run({}, Stdout::BrokenPipe);
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
}
#endif

// Eigen's index and size assertions stay compiled in, Release builds included. Each
// one that survives optimisation leaves the path of its Eigen header in the executable,
// for the message of a failed assertion; with NDEBUG or EIGEN_NO_DEBUG there is none.
TEST(Build, KeepsEigensAssertions)
{
  EXPECT_NE(read_file(FEM1D_PROGRAM).find("Eigen/src/"), std::string::npos);
}

} // namespace
