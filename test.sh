#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
# GLIMORA_TEST_SANITIZE=0 skips the second run under AddressSanitizer and UBSan,
# which also runs the fuzzers.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
glimora_install_packages

export QT_QPA_PLATFORM=offscreen
# ccache keeps its own default folder, so a fresh clone still finds what earlier builds compiled.
jobs=$(nproc)

# Line tables are all a failing test's backtrace needs; full debug
# information would cost GCC a third of the build.
glimora_configure_build build RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
ctest --test-dir build --output-on-failure --parallel "$jobs"

if [ "${GLIMORA_TEST_SANITIZE:-1}" != 0 ]; then
  # clang builds this tree so that its libraries carry libFuzzer's coverage
  # too: the fuzzers link them and run here, in no other tree.
  # A sanitizer's report needs only file and line; full debug information
  # would cost clang a third of this tree's compile.
  glimora_configure_build build-asan Debug -DGLIMORA_SANITIZE=ON -DGLIMORA_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
fi
