#!/usr/bin/python3
"""The peer of the mail-over-TLS benchmark: Python's smtplib with starttls().

    smtplib_starttls.py HOST PORT CA-FILE MESSAGE-FILE ADDRESS ROUNDS

Sends the file's bytes ROUNDS times (connect, EHLO, STARTTLS with the server's
certificate checked against CA-FILE and HOST, EHLO, the mail, QUIT) and prints
the seconds of each send, one a line; interpreter start-up and reading the
file are not counted."""
import smtplib
import ssl
import sys
import time

host, port, cafile, path, address, rounds = sys.argv[1:7]
with open(path, "rb") as f:
    message = f.read()
context = ssl.create_default_context(cafile=cafile)
context.minimum_version = ssl.TLSVersion.TLSv1_2
for _ in range(int(rounds)):
    start = time.perf_counter()
    client = smtplib.SMTP(host, int(port), local_hostname="torvo.example")
    client.starttls(context=context)
    client.sendmail(address, [address], message)
    client.quit()
    print("%.6f" % (time.perf_counter() - start), flush=True)
