// fem1d: a bar of length l = 100, cut into 7 equal linear elements with node 0 held at
// zero and a load of -500 on the last node. The program assembles the stiffness matrix K
// and the load vector f in single precision, solves K x = f with a column-pivoting
// Householder QR and prints K, f and x in Eigen's default matrix layout. The manual page,
// fem1d.1, describes the model, the report and the exit status.

#include <Eigen/Core>
#include <Eigen/QR>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

// Eigen's index and size assertions are part of this program: keep them in every build.
#if defined(NDEBUG) || defined(EIGEN_NO_DEBUG)
#error "fem1d must be built with Eigen's assertions enabled (no NDEBUG, no EIGEN_NO_DEBUG)"
#endif

int main()
{
  constexpr float l = 100.0f;
  constexpr int n = 8;
  const float h = l / (n - 1);

  Eigen::MatrixXf K(n, n);
  Eigen::VectorXf f(n);

  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      K(i, j) = 0.0f;

  // Each element e, between nodes e and e + 1, adds its element matrix
  //
  //   (1 / h) [  1  -1 ]
  //           [ -1   1 ]
  //
  // to rows and columns e and e + 1. Summed, they give 2 / h on the diagonal of every
  // interior node, which two elements share, 1 / h for the last node, which only one
  // touches, and -1 / h beside the diagonal. Node 0's diagonal is 1, as its row becomes
  // the unit row of the held value below.
  K(0, 0) = 1.0f;
  K(n - 1, n - 1) = 1.0f / h;
  for (int i = 1; i < n - 1; ++i)
    K(i, i) = 2.0f / h;
  for (int i = 0; i < n - 1; ++i)
    K(i, i + 1) = -1.0f / h;
  for (int i = 1; i < n; ++i)
    K(i, i - 1) = -1.0f / h;

  // The value at node 0 is held: row 0 becomes the unit row, the equation x(0) = f(0).
  // The column beneath K(0, 0) keeps its coupling -1 / h; as f(0) = 0, the term it
  // adds to row 1 is zero, so clearing it would change nothing in the solution.
  for (int i = 1; i < n; ++i)
    K(0, i) = 0.0f;

  for (int i = 0; i < n - 1; ++i)
    f(i) = 0.0f;
  f(n - 1) = -500.0f;

  std::cout << K << std::endl;
  std::cout << std::endl;
  std::cout << f << std::endl;
  std::cout << std::endl;

  // The exact solution is linear, x(i) = -500 h i: the load's force is carried unchanged
  // through every element. Linear elements reproduce it at the nodes, so x differs from
  // it only by single-precision rounding.
  Eigen::VectorXf x = K.colPivHouseholderQr().solve(f);
  std::cout << x;

  // The report ends without a line end, so nothing has flushed x yet. Flush it here,
  // while a failed write (a full disk, a closed stdout) can still change the status. A
  // stream whose earlier write failed stays failed, and this flush then writes nothing, so
  // errno holds the reason that write gave unless a call since has changed it. The standard
  // promises neither; with glibc and WASI's libc, the tests cut the report at every byte
  // and find the reason of the cut each time.
  if (!std::cout.flush()) {
    const char* reason = errno != 0 ? std::strerror(errno) : "unknown error";
    std::cerr << "fem1d: write error: " << reason << std::endl;
    return EXIT_FAILURE;
  }
  return 0;
}
