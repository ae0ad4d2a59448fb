// Runs the built fem1d as a child process and checks the report it prints.
//
// K and f are compared byte for byte against a stored copy; x is compared with the
// exact solution x(i) = -500 h i within a tolerance, since its last digits depend on
// the rounding inside the QR solve.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Where the child's standard output goes.
enum class Stdout { File, DevFull, Closed };

struct Outcome {
  std::string out;
  std::string err;
  int status = -1; // the exit status, or -1 if the child did not exit normally
};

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

// Runs fem1d with the given arguments and environment (the test's own when none is
// given), stdin on /dev/null, stderr captured, and stdout as `where` says.
Outcome run(const std::vector<std::string>& args = {}, Stdout where = Stdout::File,
            const std::vector<std::string>* env = nullptr)
{
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  if (out == nullptr || err == nullptr)
    throw std::runtime_error("tmpfile failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  switch (where) {
  case Stdout::File:
    posix_spawn_file_actions_adddup2(&actions, fileno(out), 1);
    break;
  case Stdout::DevFull:
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    break;
  case Stdout::Closed:
    posix_spawn_file_actions_addclose(&actions, 1);
    break;
  }
  posix_spawn_file_actions_adddup2(&actions, fileno(err), 2);

  // The emulator, when cross-compiled, then fem1d and its arguments.
  std::vector<std::string> argv_strings{FEM1D_EMULATOR FEM1D_PATH};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings = env ? *env : std::vector<std::string>{};
  std::vector<char*> envp;
  for (auto& s : env_strings)
    envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t pid;
  const int spawned =
      posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0)
    throw std::runtime_error("cannot start " + argv_strings[0] + ": " + std::strerror(spawned));

  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  Outcome result;
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.out = slurp(out);
  result.err = slurp(err);
  std::fclose(out);
  std::fclose(err);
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

TEST(Report, SucceedsWithTheReportOnStdoutAlone)
{
  EXPECT_EQ(report().status, 0);
  EXPECT_EQ(report().err, "");
}

TEST(Report, MatrixAndLoadAreExactlyTheStoredText)
{
  const std::string expected = golden("K_f.txt");
  EXPECT_EQ(report().out.substr(0, expected.size()), expected);
}

TEST(Report, HasTwentySixLinesWithNoTrailingSpaceAndNoFinalNewline)
{
  const std::string& out = report().out;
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

// The exact solution is x(i) = -500 h i, with x(7) = -50000. A single-precision QR
// solve lands within a few units of 0.1 of it; a wrong h, load or stiffness entry
// moves some entry by far more than the tolerance.
TEST(Report, SolutionIsAnAlignedColumnNearTheExactSolution)
{
  const std::string& out = report().out;
  const std::size_t head = golden("K_f.txt").size();
  ASSERT_GE(out.size(), head);
  const auto x = lines(out.substr(head));
  ASSERT_EQ(x.size(), 8u);

  // The field width is that of the widest entry without its padding.
  std::size_t width = 0;
  for (const auto& line : x) {
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos)
      width = std::max(width, line.size() - start);
  }

  const float h = 100.0f / 7;
  const double tolerance = 1e-4 * 50000;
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

// The program reads no arguments and no environment, and writes every entry of K and
// f itself: however it is started, and whatever the allocator left in its storage, the
// report is the same.
struct Invocation {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;
};

void PrintTo(const Invocation& invocation, std::ostream* os) { *os << invocation.name; }

class SameReport : public ::testing::TestWithParam<Invocation> {};

TEST_P(SameReport, AsAPlainRun)
{
  const Invocation& invocation = GetParam();
  const Outcome r = run(invocation.args, Stdout::File, &invocation.env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, report().out);
}

INSTANTIATE_TEST_SUITE_P(
    Invocations, SameReport,
    ::testing::Values(Invocation{"EmptyEnvironment", {}, {}},
                      Invocation{"Arguments", {"--help", "-v", "7", ""}, {}},
                      Invocation{"Locale", {}, {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"}},
                      // glibc fills every fresh allocation with junk: the complement of this byte.
                      Invocation{"JunkInFreshStorage", {}, {"MALLOC_PERTURB_=165"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A report that cannot be written is a failure: one line on stderr with the system's
// reason, and a non-zero status.
struct WriteFailure {
  const char* name;
  Stdout where;
  int error;
};

void PrintTo(const WriteFailure& failure, std::ostream* os) { *os << failure.name; }

class WriteFailures : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFailures, AreReportedWithTheReason)
{
  const WriteFailure& failure = GetParam();
  if (failure.where == Stdout::DevFull && access("/dev/full", W_OK) != 0)
    GTEST_SKIP() << "this system has no /dev/full";
  const Outcome r = run({}, failure.where);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("fem1d: write error: ") + std::strerror(failure.error) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Stdout, WriteFailures,
                         ::testing::Values(WriteFailure{"DevFull", Stdout::DevFull, ENOSPC},
                                           WriteFailure{"Closed", Stdout::Closed, EBADF}),
                         [](const auto& info) { return std::string(info.param.name); });

// Eigen's index and size assertions stay compiled in, Release builds included. Each
// one that survives optimisation leaves the path of its Eigen header in the executable,
// for the message of a failed assertion; with NDEBUG or EIGEN_NO_DEBUG there is none.
TEST(Build, KeepsEigensAssertions)
{
  EXPECT_NE(read_file(FEM1D_PATH).find("Eigen/src/"), std::string::npos);
}

} // namespace
