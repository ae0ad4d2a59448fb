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
// with glibc, _POSIX, _WINDOWS or _WASI), which decides the cases that apply. runner.cpp
// starts it.
//
// Each case is preceded by the line "Case NAME: KIND...", the kinds of run whose suite must
// list it: linux, wasi (a WebAssembly fem1d, from Linux), windows (the suite built for
// Windows) and windows-from-linux (a Windows fem1d, from Linux), or all. CI holds CTest's
// list for each kind of run to those lines, so that an #if that drops a case by mistake,
// or keeps one where it cannot apply, is found.

#include "runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <csignal>
#endif
#ifdef __linux__
#include <cstring>
#include <locale.h>
#include <string.h>
#endif

namespace {

#if defined(FEM1D_TARGET_LINUX) || defined(FEM1D_TARGET_POSIX)
#define FEM1D_TARGET_HAS_SIGNALS 1
#endif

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

// The report's shape: K and f, n lines each, and x, n lines, with an empty line after K and
// after f; every line ends with a line end but the last.
constexpr std::size_t n = 8;
constexpr std::size_t report_lines = 3 * n + 2;
constexpr std::size_t line_ends = report_lines - 1;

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

// Case Report.SucceedsWithTheReportOnStdoutAlone: all
TEST(Report, SucceedsWithTheReportOnStdoutAlone)
{
  EXPECT_EQ(report().status, 0);
  EXPECT_EQ(report().err, "");
}

// fem1d reads no input: run from a terminal where nobody types, it prints the report and
// ends, where a program that waited for a line would hang.
// Case Report.EndsWithoutReadingAnInputThatNeverComes: all
TEST(Report, EndsWithoutReadingAnInputThatNeverComes)
{
  const Outcome r = run({}, Stdout::File, nullptr, 0, Stdin::SilentPipe);
  ASSERT_FALSE(r.timed_out) << "fem1d still ran a minute after it started, its input open";
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(text(r.out), golden("report.txt"));
}

// Each line end is the platform's text line end: LF, or CR LF on Windows. A CR anywhere
// else, or a bare LF on Windows, means the stream was not written as text.
// Case Report.EndsEachLineAsATextStreamDoes: all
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
  EXPECT_EQ(ends, line_ends);
}

// The stored report was written by fem1d itself. A change in the assembly, the layout or
// the decomposition (another pivoting, another solver) changes some of its bytes.
// Case Report.IsExactlyTheStoredText: all
TEST(Report, IsExactlyTheStoredText) { EXPECT_EQ(report_text(), golden("report.txt")); }

// Case Report.HasTwentySixLinesWithNoTrailingSpaceAndNoFinalNewline: all
TEST(Report, HasTwentySixLinesWithNoTrailingSpaceAndNoFinalNewline)
{
  const std::string& out = report_text();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), line_ends);
  EXPECT_NE(out.back(), '\n');
  const auto all = lines(out);
  ASSERT_EQ(all.size(), report_lines);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (!all[i].empty()) {
      EXPECT_NE(all[i].back(), ' ') << "line " << i + 1 << ": \"" << all[i] << '"';
    }
  }
}

// x is the last n lines, an aligned column near the exact solution x(i) = -500 h i. The
// report prints 6 significant digits, so the printed value can be off by half a unit of
// its last digit (0.05 from node 4 on), and the single-precision solve adds a few
// hundredths; a wrong h, load or stiffness entry moves some entry by far more.
// Case Report.SolutionIsAnAlignedColumnNearTheExactSolution: all
TEST(Report, SolutionIsAnAlignedColumnNearTheExactSolution)
{
  const auto all = lines(report_text());
  ASSERT_EQ(all.size(), report_lines);
  const std::vector<std::string> x(all.end() - n, all.end());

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

// Two hundred arguments, options, an empty one and quotes among them.
std::vector<std::string> many_arguments()
{
  std::vector<std::string> args{"-v", "7", "", "a \"b\" c\\", "--version"};
  for (int i = 0; args.size() < 200; ++i)
    args.push_back("argument-" + std::to_string(i));
  return args;
}

const std::vector<Invocation> invocations = {
    // Case Invocations/SameReport.AsAPlainRun/EmptyEnvironment: all
    {"EmptyEnvironment", {}, {}, ""},
    // Whatever its first argument, and however many follow, fem1d prints the report: one
    // that answered an option it was given first would fail here.
    // Case Invocations/SameReport.AsAPlainRun/FirstArgumentVersion: all
    {"FirstArgumentVersion", {"--version"}, {}, ""},
    // Case Invocations/SameReport.AsAPlainRun/FirstArgumentV: all
    {"FirstArgumentV", {"-V"}, {}, ""},
    // Case Invocations/SameReport.AsAPlainRun/FirstArgumentH: all
    {"FirstArgumentH", {"-h"}, {}, ""},
    // Case Invocations/SameReport.AsAPlainRun/FirstArgumentHelp: all
    {"FirstArgumentHelp", {"--help"}, {}, ""},
    // Case Invocations/SameReport.AsAPlainRun/FirstArgumentDashDash: all
    {"FirstArgumentDashDash", {"--", "--version"}, {}, ""},
    // Case Invocations/SameReport.AsAPlainRun/FirstArgumentEmpty: all
    {"FirstArgumentEmpty", {""}, {}, ""},
    // Case Invocations/SameReport.AsAPlainRun/ManyArguments: all
    {"ManyArguments", many_arguments(), {}, ""},
#ifdef FEM1D_TARGET_HAS_SIGNALS
    // A locale whose numbers have a decimal comma. The C++ library of MinGW-w64 knows
    // only the "C" locale, and a WebAssembly module sees no environment: both leave this
    // case out.
    // Case Invocations/SameReport.AsAPlainRun/Locale: linux
    {"Locale", {}, {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"}, "de_DE.UTF-8"},
#endif
#ifdef FEM1D_TARGET_LINUX
    // glibc fills every fresh allocation with junk, the complement of this byte. Other C
    // libraries ignore the variable, so they leave this case out.
    // Case Invocations/SameReport.AsAPlainRun/JunkInFreshStorage: linux
    {"JunkInFreshStorage", {}, {"MALLOC_PERTURB_=165"}, ""},
#endif
};

INSTANTIATE_TEST_SUITE_P(Invocations, SameReport, ::testing::ValuesIn(invocations),
                         [](const auto& info) { return std::string(info.param.name); });

// A report that cannot be written is a failure: one line on stderr with the reason the
// program's C library gives, and status 1. The reason is always the C library's English
// one: fem1d reads no environment, so a user's locale with translated messages changes
// nothing.
struct WriteFailure {
  const char* name;
  Stdout where;
  const char* reason;
  std::vector<std::string> env; // the environment fem1d gets; empty: the test's own
  std::string locale;           // a locale the case needs, with its messages, or empty
};

void PrintTo(const WriteFailure& failure, std::ostream* os) { *os << failure.name; }

#ifdef __linux__
// True if the locale `name` is installed here with glibc's translated messages, so that a
// program that followed it would give a reason other than the English one.
bool has_translated_messages(const std::string& name)
{
  const locale_t translated = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
  if (translated == static_cast<locale_t>(0))
    return false;
  const std::string reason = strerror_l(ENOSPC, translated);
  freelocale(translated);
  return reason != std::strerror(ENOSPC);
}
#endif

class WriteFailures : public ::testing::TestWithParam<WriteFailure> {};

TEST_P(WriteFailures, AreReportedWithTheReason)
{
  const WriteFailure& failure = GetParam();
#ifdef __linux__
  if (!failure.locale.empty()) {
    ASSERT_TRUE(has_translated_messages(failure.locale))
        << "the locale " << failure.locale << " or glibc's translated messages (libc-l10n)"
        << " are not installed here, so this case cannot tell whether fem1d follows it ("
        << FEM1D_LOCALE_HINT << ")";
  }
#endif
  const Outcome r = run({}, failure.where, failure.env.empty() ? nullptr : &failure.env);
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
    // Case Stdout/WriteFailures.AreReportedWithTheReason/DevFull: linux wasi windows-from-linux
    {"DevFull", Stdout::DevFull, "No space left on device", {}, ""},
#ifdef FEM1D_TARGET_HAS_SIGNALS
    // A German user's locale, whose messages glibc translates: "Auf dem Gerät ist kein
    // Speicherplatz mehr verfügbar" would mean that fem1d read its environment.
    // Case Stdout/WriteFailures.AreReportedWithTheReason/DevFullInAGermanLocale: linux
    {"DevFullInAGermanLocale",
     Stdout::DevFull,
     "No space left on device",
     {"LANG=de_DE.UTF-8", "LC_ALL=de_DE.UTF-8"},
     "de_DE.UTF-8"},
#endif
#endif
#ifdef FEM1D_TARGET_WINDOWS
    // Case Stdout/WriteFailures.AreReportedWithTheReason/BrokenPipe: windows windows-from-linux
    {"BrokenPipe", Stdout::BrokenPipe, "Invalid argument", {}, ""},
#endif
#ifdef FEM1D_TARGET_WASI
    // Case Stdout/WriteFailures.AreReportedWithTheReason/BrokenPipe: wasi
    {"BrokenPipe", Stdout::BrokenPipe, "Broken pipe", {}, ""},
#else
    // Case Stdout/WriteFailures.AreReportedWithTheReason/Closed: linux windows windows-from-linux
    {"Closed", Stdout::Closed, "Bad file descriptor", {}, ""},
#endif
};

INSTANTIATE_TEST_SUITE_P(Stdout, WriteFailures, ::testing::ValuesIn(write_failures),
                         [](const auto& info) { return std::string(info.param.name); });

#if !defined(_WIN32) && !defined(FEM1D_TARGET_WINDOWS)
// The report is written in a few writes (a flush after K, after f, and at the end), and
// each of them can fail: a report cut at any byte, by a file-size limit, must end with
// the reason and status 1, never with status 0, and what was written must be the start of
// the report. A report that just fits is no failure. The runner sets the limit, so it
// must be a POSIX one. Windows has no such limit: run under Wine, a Windows fem1d shares
// the limit with Wine itself, whose start then failed now and then (status 1, nothing
// written, nothing said), so a Windows fem1d is not cut this way. The limits are tried in
// four cases, every fourth byte each, so that a run of the suite with several jobs (ctest
// -j) spreads these hundreds of starts over the CPUs, which counts under an emulator.
class ReportCut : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReportCut, IsAWriteErrorWhereverItIsCut)
{
  const std::string message = "fem1d: write error: File too large\n";
  const std::string& full = report().out;
  ASSERT_FALSE(full.empty());
  std::size_t wrong = 0;
  for (std::size_t n = GetParam(); n <= full.size(); n += 4) {
    const Outcome r = run({}, Stdout::Limited, nullptr, n);
    const bool cut = n < full.size();
    const bool right = r.out == full.substr(0, n) && r.status == (cut ? 1 : 0) &&
                       text(r.err) == (cut ? message : "");
    if (!right && ++wrong <= 3)
      ADD_FAILURE() << "limit " << n << " of " << full.size() << " bytes: status " << r.status
                    << ", signal " << r.signal << ", " << r.out.size()
                    << " bytes written, stderr \"" << r.err << '"';
  }
  EXPECT_EQ(wrong, 0u) << "limits that went wrong, of those from " << GetParam()
                       << " on, every fourth";
}

// Case Limits/ReportCut.IsAWriteErrorWhereverItIsCut/From0: linux wasi
// Case Limits/ReportCut.IsAWriteErrorWhereverItIsCut/From1: linux wasi
// Case Limits/ReportCut.IsAWriteErrorWhereverItIsCut/From2: linux wasi
// Case Limits/ReportCut.IsAWriteErrorWhereverItIsCut/From3: linux wasi
INSTANTIATE_TEST_SUITE_P(Limits, ReportCut, ::testing::Range<std::size_t>(0, 4),
                         [](const auto& info) { return "From" + std::to_string(info.param); });
#endif

#ifdef FEM1D_TARGET_HAS_SIGNALS
// On POSIX systems a write into a pipe whose reader has gone raises SIGPIPE, and its
// default action ends the program, as it ends any filter in a pipeline (fem1d | head -1).
// Case Report.IsEndedBySigpipeWhenTheReaderHasGone: linux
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
// The npm package's command is a script, which runs the fem1d.wasm beside it.
// Case Build.KeepsEigensAssertions: all
TEST(Build, KeepsEigensAssertions)
{
  std::string program = read_file(FEM1D_PROGRAM);
  if (program.rfind("#!", 0) == 0)
    program = read_file(
        (std::filesystem::canonical(FEM1D_PROGRAM).parent_path() / "fem1d.wasm").string());
  EXPECT_NE(program.find("Eigen/src/"), std::string::npos);
}

} // namespace
