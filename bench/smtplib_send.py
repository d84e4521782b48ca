#!/usr/bin/python3
"""The peer of the mail benchmark: Python's smtplib sends a ready message.

    smtplib_send.py HOST PORT MESSAGE-FILE ADDRESS

Connects, sends the file's bytes as one mail from and to ADDRESS and quits;
prints the seconds that took (interpreter start-up and reading the file are
not counted)."""
import smtplib
import sys
import time

host, port, path, address = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
with open(path, "rb") as f:
    message = f.read()
start = time.perf_counter()
client = smtplib.SMTP(host, port, local_hostname="torvo.example")
client.sendmail(address, [address], message)
client.quit()
print("%.6f" % (time.perf_counter() - start))
