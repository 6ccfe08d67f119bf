#!/usr/bin/env python3
"""memwatch.py OUT COMMAND... - runs COMMAND, writes "seconds private_kib working_set_kib cpu_seconds"
to OUT.

seconds: wall time of the whole command. The command is the Wine launcher, which becomes the Windows
program itself (same process), so its /proc entry is sampled every few milliseconds until it ends:
private_kib is the peak of RssAnon (private pages in memory: heap, stacks, thread buffers; not the
mapped program file with its payload resource, not the page cache), working_set_kib the kernel's
own peak resident set (VmHWM: private and mapped file pages), cpu_seconds the program's user and
system time, all its threads (wineserver's work for it not included). Exit status: the command's.
"""
import os
import subprocess
import sys
import time

INTERVAL = 0.004


def sample(pid, peak):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        peak["cpu"] = int(fields[11]) + int(fields[12])
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                if key in ("RssAnon", "VmHWM"):
                    peak[key] = max(peak.get(key, 0), int(value.split()[0]))
    except OSError:
        pass


def main():
    out, command = sys.argv[1], sys.argv[2:]
    peak = {}
    start = time.monotonic()
    process = subprocess.Popen(command)
    while process.poll() is None:
        sample(process.pid, peak)
        time.sleep(INTERVAL)
    seconds = time.monotonic() - start
    with open(out, "w") as f:
        f.write("%.2f %d %d %.2f\n" % (seconds, peak.get("RssAnon", 0), peak.get("VmHWM", 0),
                                        peak.get("cpu", 0) / os.sysconf("SC_CLK_TCK")))
    sys.exit(process.returncode)


if __name__ == "__main__":
    main()
