"""python -m fem1d: the fem1d program that this wheel installed among the environment's
scripts, run with the standard streams and the exit status passed through. Importing this
module runs nothing."""

import os
import sys

import fem1d


def main():
    try:
        path = fem1d.program()
    except FileNotFoundError as error:
        print(error, file=sys.stderr)
        return 2
    try:
        # In IPython the process is the user's session, whose cells read sys.stdout, not the
        # file behind it: the program runs as a child and its output is copied. Windows has no
        # exec, so there too it is a child, whose status is returned.
        ipython = "IPython" in sys.modules
        if ipython or os.name == "nt":
            import subprocess

            done = subprocess.run([path, *sys.argv[1:]], capture_output=ipython, text=ipython)
            sys.stdout.write(done.stdout or "")
            sys.stderr.write(done.stderr or "")
            return done.returncode
        os.execv(path, [path, *sys.argv[1:]])
    except OSError as error:
        print(f"fem1d: cannot run {path}: {error.strerror}", file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
