# The texts of notices/ that a Linux and a Windows install and the npm package carry, those
# of the libraries their fem1d holds: made from third-party.json by scripts/lib/notices.mjs.
set(FEM1D_NOTICES_linux
    MPL-2.0.txt
    Apache-2.0.txt
    BSD-3-Clause-Intel.txt
    Half-notice.txt
    GCC-exception-3.1.txt
    LGPL-2.1.txt
    glibc-LICENSES.txt)
set(FEM1D_NOTICES_windows
    MPL-2.0.txt
    Apache-2.0.txt
    BSD-3-Clause-Intel.txt
    Half-notice.txt
    GCC-exception-3.1.txt
    mingw-w64-copyright.txt)
set(FEM1D_NOTICES_npm
    MPL-2.0.txt
    Apache-2.0.txt
    LLVM-exception.txt
    BSD-3-Clause-Intel.txt
    Half-notice.txt)
