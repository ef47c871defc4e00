"""The engine under Wine, through the console runner: a real image goes
out on the sending namespace's card and is received and decoded in the
other namespace."""
import re
import subprocess

import pytest

import kovharness as h

SENDER = h.BIN / "kov-send.exe"


def run_sender(image, *args, timeout=120):
    p = subprocess.run(h.wine_cmd(SENDER, *args, h.win_path(image.path)), capture_output=True, text=True,
                       timeout=timeout)
    m = re.search(r"result=(\d+) rounds=(\d+)", p.stdout)
    assert m, p.stdout + p.stderr
    return p.returncode, int(m.group(1)), int(m.group(2))


def card_index(address):
    out = subprocess.run(h.wine_cmd(SENDER, "--list"), capture_output=True, text=True, timeout=60).stdout
    for line in out.splitlines():
        if line.endswith("IP:" + address):
            return int(line.split()[0])
    raise AssertionError("no card with %s in %r" % (address, out))


@pytest.mark.parametrize("size,interval,pause_ms,rounds", [
    (5000, "20ms", 20, 2),
    (300 * 1024 + 17, "1ms", 1, 1),
])
def test_image_arrives_whole_and_paced(tmp_path, size, interval, pause_ms, rounds):
    image = h.Image(tmp_path / "img", "fw%d.bin" % size, size)
    card = card_index(h.TX_ADDR)
    with h.Capture(tmp_path / "cap") as cap:
        rc, result, sent_rounds = run_sender(image, "--card", card, "--interval", interval, "--rounds", rounds)
    assert (rc, result) == (0, 0)
    assert sent_rounds >= rounds

    packets = [d for _, d in cap.received]
    assert h.check_packets(packets, image) >= rounds
    # The run starts with the table packet and every packet of a round came.
    assert h.header(packets[0])["word"] == h.TABLE
    per_round = 1 + (size + 1023) // 1024
    assert len(packets) >= rounds * per_round

    h.check_wire(cap.frames, cap.received, "224.0.0.119")
    gaps = h.gaps_ms(cap.frames)
    # Capture time stamps jitter by a few microseconds around the pause.
    assert min(gaps) >= pause_ms - 0.05, "smallest gap %.3f ms" % min(gaps)


def test_card_without_address_gives_16_and_sends_nothing(tmp_path):
    image = h.Image(tmp_path / "img", "fw.bin", 3000)
    card = card_index("0.0.0.0")
    with h.Capture(tmp_path / "cap") as cap:
        rc, result, _ = run_sender(image, "--card", card)
    assert (rc, result) == (16, 16)
    assert cap.received == [] and cap.frames == []


def test_index_naming_no_card_gives_16(tmp_path):
    image = h.Image(tmp_path / "img", "fw.bin", 3000)
    rc, result, _ = run_sender(image, "--card", 9)
    assert (rc, result) == (16, 16)
