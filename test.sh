#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
# GLIMORA_TEST_SANITIZE=0 skips the second run under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
glimora_install_packages

export QT_QPA_PLATFORM=offscreen
# ccache keeps its own default folder, so a fresh clone still finds what earlier builds compiled.
jobs=$(nproc)

glimora_configure_build build RelWithDebInfo
ctest --test-dir build --output-on-failure --parallel "$jobs"

if [ "${GLIMORA_TEST_SANITIZE:-1}" != 0 ]; then
  glimora_configure_build build-asan Debug -DGLIMORA_SANITIZE=ON -DGLIMORA_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs"
fi
