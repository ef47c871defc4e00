"""Client programs of libpalomet.so as another process of the gateway builds
them: C with the client headers' one directory and nothing of the agent's."""

import os
import subprocess

from gateway import BUILD_DIR, SOURCE_DIR

LIBPALOMET = os.path.join(BUILD_DIR, "agent", "libpalomet.so")
CLIENT_INCLUDE = os.path.join(SOURCE_DIR, "agent", "localmsg", "client")


def compile_client(source, exe, lib_dir=None, include=CLIENT_INCLUDE, extra=()):
    """Compiles and links one C client; the run finds the library it was
    linked with."""
    lib_dir = lib_dir or os.path.dirname(LIBPALOMET)
    subprocess.run(["cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-o", exe, source,
                    "-I", include, *extra, "-L", lib_dir, "-lpalomet", "-Wl,-rpath," + lib_dir],
                   check=True, capture_output=True, text=True)
    return exe
