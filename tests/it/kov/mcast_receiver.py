#!/usr/bin/python3
"""Multicast receiver for the KOV acceptance tests.

Joins the group on the given local address, port 13456, and records every
datagram with its arrival time until SIGTERM (then drains what is queued).
Prints "ready" once joined. Output file: records of an 8-byte nanosecond
time stamp, a 4-byte length and the datagram.
"""
import argparse
import signal
import socket
import struct
import sys
import time

PORT = 13456


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--group", required=True)
    ap.add_argument("--local", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    stop = []
    signal.signal(signal.SIGTERM, lambda *_: stop.append(1))

    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    s.bind(("", PORT))
    mreq = socket.inet_aton(args.group) + socket.inet_aton(args.local)
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, mreq)
    s.settimeout(0.05)
    print("ready", flush=True)

    with open(args.out, "wb") as out:
        while True:
            try:
                data = s.recv(65536)
            except socket.timeout:
                if stop:
                    break
                continue
            out.write(struct.pack("<QI", time.time_ns(), len(data)) + data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
