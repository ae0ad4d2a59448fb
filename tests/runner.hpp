// Starts the fem1d under test as a child process, with its standard streams where a test
// wants them, and collects what it wrote and how it ended: posix_spawn on POSIX,
// CreateProcess on Windows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Where the child's standard output goes: a file, the full device, nowhere (closed), a
// pipe whose reader has already gone, or a file that may grow to a given number of bytes
// and no further (a file-size limit, with the signal that enforces it ignored).
enum class Stdout { File, DevFull, Closed, BrokenPipe, Limited };

// Where the child's standard input comes from: the null device, or a pipe that stays open
// with nothing ever written to it, as a terminal where nobody types.
enum class Stdin { Null, SilentPipe };

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;        // the exit status, or -1 if the child was ended by a signal
  int signal = 0;         // the signal that ended the child, on POSIX
  bool timed_out = false; // still running after a minute on a silent pipe, and then killed
};

// Runs fem1d with the given arguments and environment (the test's own when none is
// given), stdin as `in` says, stderr captured, and stdout as `where` says; `limit` is the
// size a Stdout::Limited file may reach (POSIX only). On a silent pipe the child gets a
// minute to end, and is killed after it.
Outcome run(const std::vector<std::string>& args = {}, Stdout where = Stdout::File,
            const std::vector<std::string>* env = nullptr, std::size_t limit = 0,
            Stdin in = Stdin::Null);

// The text a text stream carries: CR LF read as LF.
std::string text(const std::string& bytes);
