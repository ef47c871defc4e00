"""The CWMP schema check of the SOAP messages the agent sends.

The schema's directory comes from CWMP_SCHEMA_DIR, which the build sets
(its default is ../shared/reference/cwmp-schema beside the checkout). Where
the schema or xmllint is missing, the check is skipped and says so once; the
rest of the test still runs.
"""

import os
import shutil
import subprocess
import tempfile
import warnings

from gateway import SOURCE_DIR

SCHEMA_DIR = os.environ.get("CWMP_SCHEMA_DIR") or os.path.join(
    SOURCE_DIR, "..", "shared", "reference", "cwmp-schema")
VALIDATE = os.path.join(SCHEMA_DIR, "validate")

# The agent writes xsi:type="SOAP-ENC:Array" on its arrays and "xsd:base64"
# on base64 values, as the ACSs it serves expect; the schema refuses both
# spellings.
KNOWN_DEVIATIONS = (
    "'{http://schemas.xmlsoap.org/soap/encoding/}Array', specified by xsi:type",
    "XMLSchema}base64' of the xsi:type",
)

_said_missing = False


def available():
    global _said_missing
    if os.path.exists(VALIDATE) and shutil.which("xmllint") is not None:
        return True
    if not _said_missing:
        _said_missing = True
        warnings.warn("CWMP schema checks skipped: no validator at %s (or no xmllint)" % VALIDATE)
    return False


def errors(body):
    """Validation errors of one SOAP message, the known deviations left out;
    none when the schema is not available."""
    if not available():
        return []
    with tempfile.NamedTemporaryFile("wb", suffix=".xml", delete=False) as f:
        f.write(body)
        name = f.name
    try:
        r = subprocess.run([VALIDATE, name], capture_output=True, text=True, timeout=60)
    finally:
        os.unlink(name)
    if r.returncode == 0:
        return []
    return [l for l in r.stdout.splitlines()
            if l.strip() and "fails to validate" not in l
            and not any(d in l for d in KNOWN_DEVIATIONS)]


def check(body):
    bad = errors(body)
    assert not bad, "\n".join(bad) + "\n" + body.decode(errors="replace")
