"""The dialog program under Wine in Xvfb, worked by kov-driver.exe; what it
sends is received and decoded in the other namespace. Screenshots go to
the evidence directory."""
import subprocess
import time

import pytest

import kovharness as h

CONF_DAT_AFTER_DEFAULTS = (b"//******conf.dat*****\r\n//******do not change this file*****\r\n"
                           b"MULTICAST_IP=224.0.0.119\r\nINTERVAL_TIME=20ms\r\n")


@pytest.fixture
def session(tmp_path):
    s = h.Session(tmp_path / "run")
    yield s
    s.close()


def test_second_copy_is_refused(session):
    second = subprocess.Popen(h.wine_cmd(h.KOV), cwd=session.dir, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    assert session.d("msgbox", 20000) == "One KOV has been started!"
    assert second.wait(timeout=20) == 0
    session.d("main", 1000)
    assert session.kov.poll() is None


def test_defaults_then_conf_dat_after_start_and_stop(session, tmp_path):
    d = session.d
    assert not (session.dir / "conf.dat").exists()
    assert d("ip") == "224.0.0.119"
    assert d.combo("interval") == (4, h.INTERVALS)
    selected, cards = d.combo("card")
    assert selected == 0 and any(c.endswith("...IP:" + h.TX_ADDR) for c in cards)
    assert session.idle_controls()
    h.screenshot("01-defaults")

    # The About box from the system menu.
    assert d("about", 10000).split("|") == ["KOV 1.2.2", "Build for multicast upgrade.", "OK"]
    h.screenshot("02-about")
    d("close-about")

    image = h.Image(tmp_path / "img", "fw.bin", 4000)
    session.open(image.path)
    session.start()
    session.wait_text("rounds", lambda v: int(v) >= 1)
    assert session.sending_controls()
    d("click", h.IDC["stop"])
    d("nomsgbox", 300)
    assert session.idle_controls()
    assert (session.dir / "conf.dat").read_bytes() == CONF_DAT_AFTER_DEFAULTS


def test_open_fills_texts_and_refusals_send_nothing(session, tmp_path):
    d = session.d
    good = h.Image(tmp_path / "good", "fw.bin", 3000)
    bad_crc = h.Image(tmp_path / "crc", "fw.bin", 3000, FIRMWARE_CRC_SUM="12345")
    refusals = [
        ("missing image", tmp_path / "good" / "absent.bin", "Open image file failed"),
        ("no description", h.Image(tmp_path / "noini", "fw.bin", 3000, ini_name="other.ini").path,
         "Ini file error"),
        ("description head changed", None, "Ini file error"),
        ("other name", h.Image(tmp_path / "name", "fw.bin", 3000, IMAGE_NAME="fw2.bin").path,
         "Image file name error"),
        ("other length", h.Image(tmp_path / "len", "fw.bin", 3000, IMAGE_SIZE="3001").path,
         "Image file length error"),
        ("other CRC", bad_crc.path, "Image file CRC error"),
    ]
    changed = h.Image(tmp_path / "changed", "fw.bin", 3000)
    ini = bytearray(changed.ini_path.read_bytes())
    ini[ini.index(b"V2.0.1")] = ord("W")
    changed.ini_path.write_bytes(bytes(ini))

    with h.Capture(tmp_path / "cap") as cap:
        session.open(good.path)
        d("nomsgbox", 300)
        assert d.text("path") == h.win_path(good.path)
        assert [d.text(n) for n in h.DESCRIPTION] == [
            "fw.bin", "3000", "V2.0.1-accept", "PCB-B", str(good.crc), str(good.ini_crc)]
        assert d.rows() == [("boot", "0x00000000-0x00040000", False, False),
                            ("kernel", "0x00040000-0x00240000", True, False),
                            ("rootfs", "0x00240000-0x01000000", True, False)]
        h.screenshot("03-image-opened")

        for what, path, message in refusals:
            session.open(path if path is not None else changed.path)
            assert d("msgbox", 10000) == message, what
            assert d.text("path") == "", what
            assert [d.text(n) for n in h.DESCRIPTION] == [""] * 6, what
            assert d.rows() == [], what
            d("click", h.IDC["start"])
            assert d("msgbox", 10000) == "Please select an image file", what
            assert session.idle_controls(), what
    assert cap.received == [] and cap.frames == []


def test_start_sends_cover_flags_from_the_rows_while_counters_move(session, tmp_path):
    d = session.d
    image = h.Image(tmp_path / "img", "fw.bin", 60 * 1024 + 100)
    group = "239.255.255.250"
    session.open(image.path)
    d("tick", 1, 0)  # kernel: kept now
    d("pick", 0, 1)  # boot: selected, not ticked: covered
    with h.Capture(tmp_path / "cap", group=group) as cap:
        session.start(interval="5ms", group=group)
        first = session.wait_text("packet", lambda v: int(v) >= 5)
        progress_first = int(d("progress"))
        h.screenshot("04-sending")
        session.wait_text("rounds", lambda v: int(v) >= 2)
        later = session.wait_text("packet", lambda v: v != first)
        h.screenshot("05-sending-later")
        progress_later = int(d("progress"))
        assert session.sending_controls()
        d("click", h.IDC["stop"])
    assert progress_first != progress_later and 0 <= min(progress_first, progress_later)
    assert max(progress_first, progress_later) <= 100 and later != first

    packets = [p for _, p in cap.received]
    assert h.check_packets(packets, image, covers=[True, False, True]) >= 2
    h.check_wire(cap.frames, cap.received, group)
    assert min(h.gaps_ms(cap.frames)) >= 5 - 0.05
    conf = (session.dir / "conf.dat").read_bytes()
    assert b"MULTICAST_IP=239.255.255.250\r\nINTERVAL_TIME=5ms\r\n" in conf


def test_invalid_group_and_card_without_address(session, tmp_path):
    d = session.d
    image = h.Image(tmp_path / "img", "fw.bin", 2000)
    session.open(image.path)
    with h.Capture(tmp_path / "cap") as cap:
        for group in ["240.0.0.1", "192.168.1.1"]:
            session.start(group=group)
            assert d("msgbox", 10000) == "Multicast IP Address invalid"
            assert session.idle_controls()
        session.start(card_address="0.0.0.0", group="224.0.0.119")
        assert d("msgbox", 10000) == "Netcard IP address error"
        session.wait_until(session.idle_controls, "controls back to idle")
        d("nomsgbox", 300)  # reported once
        assert d.combo("interval")[0] == 4
        h.screenshot("06-netcard-error-handled")
    assert cap.frames == [] and cap.received == []


def test_stop_within_two_pauses_enter_ignored_escape_stops(session, tmp_path):
    d = session.d
    pause = 0.050
    image = h.Image(tmp_path / "img", "fw.bin", 40 * 1024)
    session.open(image.path)
    with h.Capture(tmp_path / "cap") as cap:
        session.start(interval="50ms")
        session.wait_text("packet", lambda v: int(v) >= 3)
        before = time.time()
        d("click", h.IDC["stop"])
        after = time.time()
        # Nothing left to stop: the button is off, the command says so.
        session.wait_until(lambda: not d.enabled("stop"), "Stop turned off")
        d("command", h.IDC["stop"])
        assert d("msgbox", 10000) == "Already stoped"
        restart = time.time()

        session.start(interval="50ms")
        session.wait_text("packet", lambda v: int(v) >= 2)
        d("key", "enter")
        d("main", 500)
        assert session.sending_controls()
        esc = time.time()
        d("key", "esc")
        d("gone", 10000)
        assert session.kov.wait(timeout=20) == 0
    times = [f["time"] for f in cap.frames]
    assert any(t < before for t in times), "it was sending before the Stop"
    between = [t for t in times if after < t < restart]
    assert all(t <= after + 2 * pause for t in between), "sent %.3f s after Stop" % (max(between) - after)
    assert any(t > restart for t in times), "the second run sent"
    assert max(times) <= esc + 2 * pause + 0.05, "Escape stopped the sending"
    h.check_packets([p for _, p in cap.received], image)


def test_restart_right_after_stop_never_sends_twice(session, tmp_path):
    """Stop cuts the old thread's pause short and the new run waits for it
    to end: the runs follow one another, never interleave."""
    d = session.d
    image = h.Image(tmp_path / "img", "fw.bin", 3000)
    session.open(image.path)
    with h.Capture(tmp_path / "cap") as cap:
        session.start(interval="200ms")
        session.wait_text("packet", lambda v: int(v) >= 2)
        d("click", h.IDC["stop"])
        session.wait_until(lambda: d.enabled("start"), "Start turned on")
        d("click", h.IDC["start"])
        d("nomsgbox", 200)
        session.wait_text("rounds", lambda v: int(v) >= 1)
        d("click", h.IDC["stop"])
    packets = [p for _, p in cap.received]
    assert h.check_packets(packets, image) >= 1
    tables = [i for i, p in enumerate(packets) if h.header(p)["word"] == h.TABLE]
    assert len(tables) >= 2, "both runs began"
    # Within a run every packet is a pause apart; only the new run's
    # table may come sooner after the stopped run's last packet.
    short = [i + 1 for i, gap in enumerate(h.gaps_ms(cap.frames)) if gap < 200 - 0.05]
    assert len(short) <= 1, "gaps shorter than the pause before frames %r" % short
    assert all(h.header(cap.frames[i]["data"])["word"] == h.TABLE for i in short)
