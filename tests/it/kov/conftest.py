# These tests need the namespaces, X server and Wine server that
# tools/test-kov.sh sets up; a plain pytest run over tests/it leaves them out.
import os

if not os.environ.get("KOV_TX"):
    collect_ignore_glob = ["test_*.py"]
