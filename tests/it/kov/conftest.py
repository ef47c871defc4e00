# These tests need the namespaces, X server and Wine server that
# tools/test-kov.sh sets up; a plain pytest run over tests/it leaves them out.
import os

if not os.environ.get("KOV_TX"):
    collect_ignore_glob = ["test_*.py"]


def pytest_configure(config):
    # The X server and the persistent Wine server with its services belong to
    # tools/test-kov.sh, which stops them when the run ends; Wine starts the
    # desktop and its services again whenever a test brings them up.
    config.lasting_processes = frozenset({
        "Xvfb", "wineserver", "wineserver64", "services.exe", "winedevice.exe",
        "plugplay.exe", "svchost.exe", "rpcss.exe", "explorer.exe", "conhost.exe",
        "start.exe"})
