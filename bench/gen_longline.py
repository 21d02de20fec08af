#!/usr/bin/env python3
"""Write one line of about SIZE_MB megabytes holding COUNT IPv4 addresses, as a
mail body pasted without line breaks would: the worst case for per-line work
in the extractor.  Deterministic for a given seed.
usage: gen_longline.py OUT [SIZE_MB [COUNT [SEED]]]   (default 52 MB, 4 000 000)
"""
import random, sys

out = sys.argv[1]
size = int(float(sys.argv[2] if len(sys.argv) > 2 else 52) * 1000 * 1000)
count = int(sys.argv[3]) if len(sys.argv) > 3 else 4_000_000
rnd = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)

parts = ["%d.%d.%d.%d" % (rnd.randint(1, 223), rnd.randint(0, 99), rnd.randint(0, 99),
                          rnd.randint(1, 99)) for _ in range(count)]
# Separators of one blank, some of them longer, so that the line reaches SIZE_MB.
spare = max(0, size - sum(map(len, parts)) - (count - 1))
extra, rest = divmod(spare, count - 1) if count > 1 else (0, 0)
line = []
for i, p in enumerate(parts):
    line.append(p)
    if i + 1 < count:
        line.append(" " + "-" * (extra + (1 if i < rest else 0)))
with open(out, "wb") as f:
    f.write("".join(line).encode("ascii") + b"\r\n")
