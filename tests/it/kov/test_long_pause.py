"""A pause far too long in conf.dat: it is cut to the bound and says so,
Stop ends it at once, and Start after Stop answers within a second."""
import time

import kovharness as h

HUGE_PAUSE_CONF = (b"//******conf.dat*****\r\n//******do not change this file*****\r\n"
                   b"MULTICAST_IP=224.0.0.119\r\nINTERVAL_TIME=99999999999999ms\r\n")
BOUND_MS = 1000


def split_runs(frames):
    """The captured frames, one list per run (a run opens with its table)."""
    runs = []
    for f in frames:
        if h.header(f["data"])["word"] == h.TABLE:
            runs.append([])
        runs[-1].append(f)
    return runs


KINDS = {h.TABLE: "table", h.DATA: "data", h.LAST: "last"}


def describe(frames):
    """Kind, number and time of each frame, for a failure message."""
    out = []
    for f in frames:
        head = h.header(f["data"])
        out.append("%s %d at %.3f s" % (KINDS.get(head["word"], hex(head["word"])), head["number"],
                                        f["time"] - frames[0]["time"]))
    return ", ".join(out)


def test_huge_pause_is_clamped_and_stop_then_start_answers_at_once(tmp_path):
    s = h.Session(tmp_path / "run", conf_dat=HUGE_PAUSE_CONF)
    try:
        d = s.d
        # The clamped text is in no item of the list.
        assert d.combo("interval")[0] == -1
        image = h.Image(tmp_path / "img", "fw.bin", 3000)
        s.open(image.path)
        with h.Capture(tmp_path / "cap") as cap:
            s.start()
            # The table packet is out; the thread is in its first pause.
            s.wait_text("packet", lambda v: int(v) >= 1)
            d("click", h.IDC["stop"])
            s.wait_until(lambda: d.enabled("start"), "Stop answered")
            clicked = time.monotonic()
            d("click", h.IDC["start"])
            s.wait_until(lambda: d.enabled("stop"), "Start answered", timeout=30)
            answered = time.monotonic() - clicked
            # The window's own thread answers too: texts come from it.
            assert d.text("name") == "fw.bin"
            d("nomsgbox", 300)
            h.EVIDENCE.mkdir(parents=True, exist_ok=True)
            (h.EVIDENCE / "07-start-after-stop.txt").write_text("Start answered after %.3f s\n" % answered)
            assert answered < 1.0, "Start answered after %.2f s" % answered
            assert s.sending_controls()
            h.screenshot("07-restarted-after-long-pause")
            # One data packet after the table: the pause is the bound.
            s.wait_text("packet", lambda v: int(v) >= 2, timeout=10)
            d("click", h.IDC["stop"])
            stopped = time.time()
        conf = (s.dir / "conf.dat").read_bytes()
    finally:
        s.close()

    assert b"INTERVAL_TIME=%dms\r\n" % BOUND_MS in conf
    assert "clamped to %dms" % BOUND_MS in s.stderr()

    packets = [p for _, p in cap.received]
    h.check_packets(packets, image)
    h.check_wire(cap.frames, cap.received, "224.0.0.119")
    runs = split_runs(cap.frames)
    assert len(runs) == 2, "both runs began: %s" % describe(cap.frames)
    first, second = runs
    assert len(first) == 1, "the first run stopped in its first pause: %s" % describe(cap.frames)
    assert len(second) >= 2
    for gap in h.gaps_ms(second):
        assert BOUND_MS - 0.05 <= gap < BOUND_MS + 500, "gap of %.1f ms" % gap
    assert max(f["time"] for f in cap.frames) < stopped + 0.1, "sent after the last Stop"
