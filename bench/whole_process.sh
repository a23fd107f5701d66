#!/usr/bin/env bash
# Whole-process benchmark: build/picduet converting the dense file end to end, replies on
# standard input, next to the floor program that only reads the same file whole and writes
# a file of the listing's size with one write. Prints both medians and their ratio, the
# instructions of one run of each as callgrind counts them (a figure that does not move with
# the machine's load), and the peak resident memory of each. Needs valgrind, GNU time and
# python3, and times with hyperfine where it is 1.16 or later (Debian: hyperfine, valgrind,
# time, python3).
# Usage: bench/whole_process.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-300}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$build/make_dense" "$work/dense.mid"
printf 'dense\n\n\n\n\nout\n' > "$work/replies"
cd "$work"
"$build/picduet" < replies > /dev/null
size=$(stat -c %s out.asm)

# Both programs are timed alternately, so that a change in the machine's load during the
# run falls on both alike. hyperfine 1.16 and later feed standard input themselves: they time
# both, started without a shell, in ten rounds. Older ones (Debian 12 has 1.15) can only go
# through a shell, whose start-up they cannot subtract precisely from a run of a few
# milliseconds, as they warn; then both programs are started directly from Python, one run of
# each in turn. Either way times.json holds the wall time of every run of each.
if hyperfine --help 2>/dev/null | grep -q -- '--input'; then
    rounds=10
    per_round=$(( (runs + rounds - 1) / rounds ))
    for round in $(seq "$rounds"); do
        warmup=$([ "$round" = 1 ] && echo 30 || echo 5)
        hyperfine --shell=none --warmup "$warmup" --runs "$per_round" --export-json "round$round.json" \
            --input replies --output null \
            -n picduet "$build/picduet" \
            -n floor "$build/bench/bench_floor dense.mid floor.out $size" > hyperfine.log 2>&1
    done
    python3 - "$rounds" <<'PY'
import json, sys
times = {"picduet": [], "floor": []}
for round in range(1, int(sys.argv[1]) + 1):
    for r in json.load(open(f"round{round}.json"))["results"]:
        times[r["command"]] += r["times"]
json.dump(times, open("times.json", "w"))
PY
else
    python3 - "$build" "$size" "$runs" <<'PY'
import json, subprocess, sys, time
build, size, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
commands = {"picduet": ([f"{build}/picduet"], "replies"),
            "floor": ([f"{build}/bench/bench_floor", "dense.mid", "floor.out", size], None)}
times = {name: [] for name in commands}
for run in range(30 + runs):  # the first 30 of each warm up
    for name, (argv, replies) in commands.items():
        stdin = open(replies, "rb") if replies else subprocess.DEVNULL
        start = time.perf_counter()
        subprocess.run(argv, stdin=stdin, stdout=subprocess.DEVNULL, check=True)
        took = time.perf_counter() - start
        if replies:
            stdin.close()
        if run >= 30:
            times[name].append(took)
json.dump(times, open("times.json", "w"))
PY
fi

# Instructions from the first to the last, the program's start-up and the C library included.
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p'
}
picduet_instructions=$(instructions "$build/picduet" < replies)
floor_instructions=$(instructions "$build/bench/bench_floor" dense.mid floor.out "$size")

rss() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1; }
picduet_rss=$(rss sh -c "'$build/picduet' < replies")
floor_rss=$(rss "$build/bench/bench_floor" dense.mid floor.out "$size")

python3 - "$picduet_rss" "$floor_rss" "$size" "$picduet_instructions" "$floor_instructions" <<'PY'
import json, statistics, sys
times = json.load(open("times.json"))
p, f = statistics.median(times["picduet"]), statistics.median(times["floor"])
rp, rf, size = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
ip, ifl = (int(a.replace(",", "")) for a in sys.argv[4:6])
print(f"listing of the dense file: {size} bytes")
print(f"picduet median: {p * 1000:.3f} ms of {len(times['picduet'])} runs")
print(f"floor median:   {f * 1000:.3f} ms of {len(times['floor'])} runs")
print(f"ratio:          {p / f:.2f} (target at most 1.25)")
print(f"instructions of one run (callgrind): picduet {ip:,} (target at most 4,500,000), floor {ifl:,}")
print(f"peak RSS picduet: {rp} KiB, floor: {rf} KiB, difference {rp - rf} KiB (target at most 1024)")
PY
