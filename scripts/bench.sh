#!/usr/bin/env bash
# Builds the benchmarks in a Release tree (build-bench) and runs every one of
# them, or those whose names are given (bench_project bench_video ...). Each
# program prints its figures beside the peer it is judged against, measured in
# the same run. Arguments that start with -- go to every program, e.g.
#   scripts/bench.sh bench_memhold --benchmark_repetitions=3
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh
glimora_install_packages
programs=() options=()
for a in "$@"; do
  case "$a" in --*) options+=("$a") ;; *) programs+=("$a") ;; esac
done
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DGLIMORA_TESTS=OFF -DGLIMORA_BENCH=ON
if [ ${#programs[@]} -eq 0 ]; then
  cmake --build build-bench --parallel "$(nproc)"
  for p in build-bench/bin/bench_*; do programs+=("$(basename "$p")"); done
else
  cmake --build build-bench --parallel "$(nproc)" --target "${programs[@]}"
fi
for p in "${programs[@]}"; do
  echo "== $p"
  "build-bench/bin/$p" "${options[@]}"
done
