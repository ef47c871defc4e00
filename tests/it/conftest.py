"""Every process a test starts (agents, peers, servers, clients) is gone when
the test and its fixtures are done. Whatever is left is killed; a test that
passed but left something running fails at its teardown, so that a leak shows
in the file that made it.

ctest runs each file in network namespaces of its own, where every other
process was started by this one; run by hand outside such a namespace, the
processes looked at are this one's descendants.

A file whose every test skipped (a peer not installed, not root) ends with
the status named by IT_ALL_SKIPPED_STATUS when that is set, so that ctest
shows the file as skipped rather than passed; a file with some tests run
passes, and its skips stand in the output."""

import os
import signal
import time

import pytest

from gateway import Gateway


def _net_ns(pid):
    try:
        return os.readlink("/proc/%s/ns/net" % pid)
    except OSError:
        return None


def _stat(pid):
    """(state, parent pid, name) of a process, or None when it is gone."""
    try:
        with open("/proc/%s/stat" % pid) as f:
            text = f.read()
    except OSError:
        return None
    name = text[text.index("(") + 1:text.rindex(")")]
    fields = text[text.rindex(")") + 2:].split()
    return fields[0], int(fields[1]), name


def _own_ns():
    return _net_ns("self") != _net_ns(1)


def left_running():
    """{pid: name} of the live processes started from this one."""
    me = os.getpid()
    own_ns, ns = _own_ns(), _net_ns("self")
    stats = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit() and int(entry) != me:
            s = _stat(entry)
            if s is not None and s[0] != "Z":
                stats[int(entry)] = s
    if own_ns:
        ancestors, pid = set(), os.getppid()
        while pid in stats and pid not in ancestors:  # the shell that started pytest
            ancestors.add(pid)
            pid = stats[pid][1]
        return {pid: s[2] for pid, s in stats.items()
                if pid not in ancestors and _net_ns(pid) == ns}
    out = {}
    for pid, s in stats.items():
        parent, seen = s[1], set()
        while parent not in (0, 1, me) and parent in stats and parent not in seen:
            seen.add(parent)
            parent = stats[parent][1]
        if parent == me:
            out[pid] = s[2]
    return out


def kill_all(procs, grace=2.0):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in procs:
            try:
                os.kill(pid, sig)
            except OSError:
                pass
        deadline = time.monotonic() + grace
        while time.monotonic() < deadline and any(
                (_stat(p) or ("Z",))[0] != "Z" for p in procs):
            time.sleep(0.05)


# nodeid -> "failed", "skipped" or "passed": a failure in any phase wins,
# then a skip (a skip mark is reported at set-up, with no call after it).
_outcomes = {}


def pytest_runtest_logreport(report):
    if report.failed:
        _outcomes[report.nodeid] = "failed"
    elif report.skipped and _outcomes.get(report.nodeid) != "failed":
        _outcomes[report.nodeid] = "skipped"
    else:
        _outcomes.setdefault(report.nodeid, "passed")


def pytest_collectreport(report):
    # A module that skips itself as a whole (importorskip) collects no test.
    if report.skipped:
        _outcomes[report.nodeid] = "skipped"


def _all_skipped(exitstatus):
    return (exitstatus in (pytest.ExitCode.OK, pytest.ExitCode.NO_TESTS_COLLECTED)
            and _outcomes and all(o == "skipped" for o in _outcomes.values()))


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.when == "call":
        item.call_failed = report.failed


def lasting(config):
    """Names of processes that a harness keeps for the whole run (a display,
    Wine's server and services): a directory's conftest sets them from
    pytest_configure; they are never counted as left by a test."""
    return getattr(config, "lasting_processes", frozenset())


def pytest_sessionstart(session):
    # What ran before the tests (started by the script around them) is not theirs.
    session.config.running_at_start = set(left_running())


@pytest.fixture(autouse=True)
def nothing_left_running(request):
    before = set(left_running())
    yield
    keep = lasting(request.config)
    left = {pid: name for pid, name in left_running().items()
            if pid not in before and name not in keep}
    if not left:
        return
    kill_all(left)
    if not getattr(request.node, "call_failed", False):
        pytest.fail("left running after the test: %s" % ", ".join(
            "%s (%d)" % (name, pid) for pid, name in sorted(left.items())), pytrace=False)


def pytest_sessionfinish(session, exitstatus):
    at_start = getattr(session.config, "running_at_start", set())
    keep = lasting(session.config)
    left = {pid: name for pid, name in left_running().items()
            if pid not in at_start and name not in keep}
    if left:
        kill_all(left)
        print("\nleft running after the tests: %s" % ", ".join(
            "%s (%d)" % (name, pid) for pid, name in sorted(left.items())))
        session.exitstatus = 1
    skipped_status = os.environ.get("IT_ALL_SKIPPED_STATUS")
    if skipped_status and _all_skipped(session.exitstatus):
        print("\nevery test of this file skipped")
        session.exitstatus = int(skipped_status)


@pytest.fixture
def gw():
    """A fresh simulated gateway of the default edition and board; a test file
    that needs another kind defines a gw of its own."""
    g = Gateway()
    yield g
    g.close()
