#!/usr/bin/env bash
# What allocating blocks costs: the median and worst of 1000 allocations in one process, and a
# process's first allocation (which sweeps the blocks of dead owners), each with and without
# 200 000 names planted in /dev/shm where another user's tokens used to live, in the runtime
# folder and in the fallback folder on /dev/shm; then a process's first allocation after 65 000
# blocks of dead owners. Runs on a private /dev/shm and runtime folder (needs root).
# Usage: bench/posix/run_block_bench.sh [build dir]   (a Release build)
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bench=$build/bin/block_bench
if [ -z "${DZ_BENCH_PRIVATE:-}" ]; then
    [ "$(id -u)" -eq 0 ] || { echo "needs root: it mounts a private /dev/shm" >&2; exit 1; }
    runtime=$(mktemp -d)
    trap 'rmdir "$runtime"' EXIT
    DZ_BENCH_PRIVATE=1 unshare -m --propagation private sh -c '
        mount -t tmpfs -o size=2g,mode=1777 dz-bench-shm /dev/shm &&
        mount -t tmpfs -o size=2g,mode=0700 dz-bench-run "$1" &&
        XDG_RUNTIME_DIR="$1" exec "$0" "$2"' "$0" "$runtime" "$build"
    exit
fi

median_worst() {  # runs "first" $1 times: median and worst µs
    for _ in $(seq "$1"); do "$bench" first; done | sort -n |
        awk '{ v[NR] = $1 } END { printf "%.1f %.1f\n", v[int((NR + 1) / 2)], v[NR] }'
}
report() {
    read -r a_median a_worst < <("$bench" allocs 1000)
    read -r f_median f_worst < <(median_worst 20)
    printf '%-44s %9s %9s %12s %12s\n' "$1" "$a_median" "$a_worst" "$f_median" "$f_worst"
}

printf '%-44s %9s %9s %12s %12s\n' "" "alloc µs" "worst" "first alloc" "worst"
report "runtime folder"
env -u XDG_RUNTIME_DIR bash -c "$(declare -f median_worst report); bench=$bench; report 'fallback /dev/shm/dozidadad-<uid>'"
"$bench" plant /dev/shm 200000
report "runtime folder, 200 000 names planted"
env -u XDG_RUNTIME_DIR bash -c "$(declare -f median_worst report); bench=$bench; report 'fallback, 200 000 names planted'"

# 65 000 blocks left by an owner that ended without freeing them (one process can map about
# 65 490).
"$bench" orphans 65000
left=$(find "$XDG_RUNTIME_DIR/dozidadad" -name 'block.*' | wc -l)
first=$("$bench" first)
after=$(find "$XDG_RUNTIME_DIR/dozidadad" -name 'block.*' | wc -l)
echo "first allocation after $left dead blocks: $first µs; blocks left after it: $after"
