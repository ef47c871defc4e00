"""WAN queries answered by the running agent: the service lists and a WAN's
index, asked over the queues and through libpalomet.so from a C program."""

import struct
import subprocess

from test_localmsg import (  # noqa: F401  (fixtures)
    agent, exchange, gw, ipcns, record)
from test_wan_client import peer  # noqa: F401  (fixture)

GET_ALL_WANSERVICE, GET_WAN_INDEX_BY_NAME, GET_ALL_WANSERVICE_MIB = 1102, 1104, 1105
SET_WAN_EXTEND_INFO = 1103


def test_lists_of_an_empty_table(gw, agent):
    for req_id, block_type in enumerate((GET_ALL_WANSERVICE, GET_ALL_WANSERVICE_MIB), 60):
        reply = exchange(gw, 4, record(10, block=(block_type, b""), req_id=req_id), 12)
        assert reply["result"] == 0, block_type
        data = reply["mtext"][4:4 + 2244]
        assert data == bytes(2244), block_type


def test_index_of_an_unknown_name_from_the_c_client(gw, agent, peer):
    r = subprocess.run([peer, "index", "4", "9_INTERNET_R_VID_100"], env=gw.env(),
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert "\nrc=0\n" in "\n" + r.stdout
    assert "\nindex=0\n" in r.stdout
    assert "\nname=9_INTERNET_R_VID_100\n" in r.stdout


def test_extension_for_an_unknown_wan_is_refused(gw, agent):
    info = b"9_NOBODY".ljust(64, b"\0") + struct.pack("<i", 1) + bytes(1724 - 68)
    info = info[:153] + b"DHCPv6".ljust(33, b"\0") + info[186:]
    info = info[:426] + b"PrefixDelegation".ljust(33, b"\0") + info[459:]
    reply = exchange(gw, 4, record(9, block=(SET_WAN_EXTEND_INFO, info), req_id=70), 12)
    assert reply["result"] == -1
