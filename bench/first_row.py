#!/usr/bin/env python3
"""Run a command and print the seconds until its first line of standard output, then the
seconds until it ended, and its exit code.  usage: first_row.py COMMAND ARGS..."""
import subprocess, sys, time

start = time.monotonic()
proc = subprocess.Popen(sys.argv[1:], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
first = None
for line in proc.stdout:
    if first is None:
        first = time.monotonic() - start
code = proc.wait()
print("%.4f %.4f %d" % (first if first is not None else -1, time.monotonic() - start, code))
