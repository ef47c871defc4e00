"""libpalomet.so as another program of the gateway gets it: installed with
cmake --install, its headers in one directory, found through pkg-config.
Everything the headers declare links, and the minimal client of
docs/client-library.md builds and talks to the agent."""

import os
import re
import subprocess

import pytest

from client_build import LIBPALOMET
from gateway import BUILD_DIR, SOURCE_DIR
from test_localmsg import agent, gw, ipcns, sysv_ipc  # noqa: F401 (fixtures)

DOC = os.path.join(SOURCE_DIR, "docs", "client-library.md")

pytestmark = pytest.mark.skipif(not os.path.exists(LIBPALOMET), reason="libpalomet.so not built")


def run(argv, **kw):
    r = subprocess.run(argv, capture_output=True, text=True, timeout=120, **kw)
    assert r.returncode == 0, "%s\n%s%s" % (" ".join(argv), r.stdout, r.stderr)
    return r.stdout


@pytest.fixture(scope="module")
def prefix(tmp_path_factory):
    top = str(tmp_path_factory.mktemp("prefix"))
    run(["cmake", "--install", BUILD_DIR, "--prefix", top])
    return top


def include_dir(prefix):
    return os.path.join(prefix, "include", "palomet")


def pkg_config(prefix, *args):
    """The flags, with the paths in them made plain."""
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, "lib", "pkgconfig"))
    return [re.sub(r"^(-[IL])(.*)", lambda m: m.group(1) + os.path.normpath(m.group(2)), f)
            for f in run(["pkg-config", *args, "palomet"], env=env).split()]


def headers(prefix):
    return sorted(h for h in os.listdir(include_dir(prefix)) if h.endswith(".h"))


def test_installed_tree(prefix):
    for path in ["bin/agent", "lib/libpalomet.so", "lib/pkgconfig/palomet.pc",
                 "include/palomet/tr069_msgClient.h"]:
        assert os.path.isfile(os.path.join(prefix, path)), path
    # pkg-config names the installed tree wherever it was put.
    assert pkg_config(prefix, "--cflags") == ["-I" + include_dir(prefix)]
    assert set(pkg_config(prefix, "--libs")) == {"-L" + os.path.join(prefix, "lib"), "-lpalomet"}
    # The installed daemon starts with what was installed beside it.
    out = subprocess.run([os.path.join(prefix, "bin", "agent")], capture_output=True, text=True,
                         timeout=20, env=dict(os.environ, AGENT_ROOT="/tmp/no.such.root"))
    assert "error while loading shared libraries" not in out.stderr, out.stderr


@pytest.mark.parametrize("compiler, std", [("cc", "-std=c11"), ("c++", "-std=c++17")])
def test_every_header_compiles_alone(prefix, tmp_path, compiler, std):
    """With nothing but the one include directory, each header in C and C++."""
    failed = []
    for h in headers(prefix):
        src = tmp_path / ("use_" + h + (".c" if compiler == "cc" else ".cpp"))
        src.write_text('#include "%s"\n' % h)
        r = subprocess.run([compiler, std, "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
                            *pkg_config(prefix, "--cflags"), str(src)],
                           capture_output=True, text=True, timeout=60)
        if r.returncode != 0:
            failed.append("%s:\n%s" % (h, r.stderr))
    assert not failed, "\n".join(failed)


def declared(prefix, tmp_path):
    """Functions and variables the installed headers declare (C view)."""
    src = tmp_path / "all.c"
    src.write_text("".join('#include "%s"\n' % h for h in headers(prefix)))
    aux = tmp_path / "aux.txt"
    cflags = pkg_config(prefix, "--cflags")
    run(["cc", "-std=c11", "-fsyntax-only", "-aux-info", str(aux), *cflags, str(src)])
    ours = include_dir(prefix) + "/"
    functions = set()
    for line in aux.read_text().splitlines():
        m = re.match(r"/\* (\S+):\d+:\w+ \*/ (.*)", line)
        if m and m.group(1).startswith(ours):
            functions.add(re.search(r"(\w+) \(", m.group(2)).group(1))
    # Variables: extern declarations without a parameter list, from the
    # preprocessed headers (line markers name the file each line comes from).
    variables, current = set(), None
    for line in run(["cc", "-std=c11", "-E", *cflags, str(src)]).splitlines():
        marker = re.match(r'# \d+ "([^"]+)"', line)
        if marker:
            current = marker.group(1)
        elif current and current.startswith(ours) and line.startswith("extern") and "(" not in line:
            variables.add(re.search(r"(\w+)\s*(\[[^\]]*\])*\s*;", line).group(1))
    return functions, variables


def test_everything_declared_links(prefix, tmp_path):
    functions, variables = declared(prefix, tmp_path)
    assert "getParamVaules_fromTr069" in functions and "set_RawBlock_toTr09" in functions
    lib = os.path.join(prefix, "lib", "libpalomet.so")
    exported = set(l.split()[-1] for l in run(["nm", "-D", "--defined-only", lib]).splitlines())
    assert functions | variables == exported

    # A program that takes the address of every one of them links.
    src = tmp_path / "every.c"
    src.write_text("".join('#include "%s"\n' % h for h in headers(prefix)) +
                   "int main(void) {\n    void (*volatile f)(void);\n"
                   "    const volatile void *volatile v;\n" +
                   "".join("    f = (void (*)(void))%s;\n" % n for n in sorted(functions)) +
                   "".join("    v = &%s;\n" % n for n in sorted(variables)) +
                   "    (void)f;\n    (void)v;\n    return 0;\n}\n")
    run(["cc", "-std=c11", "-Wall", "-Werror", "-o", str(tmp_path / "every"), str(src),
         *pkg_config(prefix, "--cflags", "--libs")])


def test_minimal_client_of_the_docs(prefix, tmp_path, gw, agent):
    code = re.search(r"```c\n(.*?)```", open(DOC).read(), re.S).group(1)
    src = tmp_path / "show_version.c"
    src.write_text(code)
    exe = str(tmp_path / "show_version")
    run(["cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-o", exe, str(src),
         *pkg_config(prefix, "--cflags", "--libs")])
    env = dict(gw.env(), LD_LIBRARY_PATH=os.path.join(prefix, "lib"))
    out = run([exe], env=env)
    assert "software version: V1.0.3" in out
