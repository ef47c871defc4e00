# These tests need the namespaces, X server and Wine server that
# tools/test-kov.sh sets up; a plain pytest run over tests/it leaves them out.
import os
import signal

import pytest

if not os.environ.get("KOV_TX"):
    collect_ignore_glob = ["test_*.py"]

# Every wait of these tests has a bound of its own; this one bounds each
# phase of a test as a whole, so a test that hangs fails alone, with its
# own name, and its fixtures still stop what it started.
PHASE_LIMIT_S = 120


class PhaseTimeout(Exception):
    pass


def _bounded(item, phase):
    def expired(signum, frame):
        raise PhaseTimeout("%s of %s took more than %d s" % (phase, item.nodeid, PHASE_LIMIT_S))

    previous = signal.signal(signal.SIGALRM, expired)
    signal.alarm(PHASE_LIMIT_S)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_setup(item):
    yield from _bounded(item, "set-up")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_call(item):
    yield from _bounded(item, "the body")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_teardown(item, nextitem):
    yield from _bounded(item, "tear-down")


def pytest_configure(config):
    # The X server and the persistent Wine server with its services belong to
    # tools/test-kov.sh, which stops them when the run ends; Wine starts the
    # desktop and its services again whenever a test brings them up.
    config.lasting_processes = frozenset({
        "Xvfb", "wineserver", "wineserver64", "services.exe", "winedevice.exe",
        "plugplay.exe", "svchost.exe", "rpcss.exe", "explorer.exe", "conhost.exe",
        "start.exe"})
