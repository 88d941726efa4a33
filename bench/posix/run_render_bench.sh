#!/usr/bin/env bash
# The split of a maphost render between computing and PNG encoding, at 1024 and 4096 pixels,
# with one thread and with every core; then whole `maphost render` runs (encoding included)
# of 4096 x 4096 with --threads 1 and with the default, and their ratio.
# Usage: bench/posix/run_render_bench.sh [build dir]   (a Release build)
set -euo pipefail
build=${1:-build}
"$build/bin/render_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_filter='_median|.' 2>/dev/null | grep -E "median|^Benchmark|^---"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
whole() {  # median of 5 wall-clock runs, in ms
    for _ in 1 2 3 4 5; do
        start=$(date +%s%N)
        "$build/bin/maphost" render SWIRLMAP -o "$out/x.png" --size 4096 "$@" >/dev/null
        echo $(( ($(date +%s%N) - start) / 1000000 ))
    done | sort -n | sed -n 3p
}
one=$(whole --threads 1)
all=$(whole)
echo "maphost render SWIRLMAP --size 4096: 1 thread ${one} ms, all $(nproc) cores ${all} ms," \
     "ratio $(python3 -c "print(f'{$all / $one:.2f}')")"
