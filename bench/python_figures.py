"""The Python module's figures, by turns with the programs: trackmill.render
of an analysis against trackmill-render --bits 32f of it (target 1.05 x),
read_sdif against trackmill's conversion (target 2 x); the calls timed in
the process, the programs as whole processes.

usage: python3 bench/python_figures.py PROGRAM_DIR INPUT RUNS"""

import os
import statistics
import subprocess
import sys
import time
import warnings

import trackmill

# The input's clipped values, said by each render.
warnings.simplefilter("ignore", trackmill.TrackmillWarning)

programs, source, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
scratch = os.path.join(os.path.dirname(source), "python-figures")


def wall(call):
    start = time.perf_counter()
    call()
    return time.perf_counter() - start


def program(*args):
    return lambda: subprocess.run([os.path.join(programs, args[0]), *args[1:]], check=True,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def by_turns(label, ours, theirs, target):
    a, b = [], []
    for _ in range(runs):
        a.append(wall(ours))
        b.append(wall(theirs))
    a, b = statistics.median(a), statistics.median(b)
    print(f"  {label}: {a * 1000:.0f} ms, the program {b * 1000:.0f} ms: {a / b:.2f} x "
          f"(target {target} x)")


print(f"the Python module on {os.path.basename(source)}:")
by_turns("trackmill.render", lambda: trackmill.render(source),
         program("trackmill-render", "--bits", "32f", source, scratch + ".wav"), 1.05)
by_turns("trackmill.read_sdif", lambda: trackmill.read_sdif(source),
         program("trackmill", source, scratch + ".kvb"), 2)
for leftover in (scratch + ".wav", scratch + ".kvb"):
    if os.path.exists(leftover):
        os.remove(leftover)
