#!/usr/bin/env bash
# Installs what is missing, builds Release and starts Glimora (with an optional file).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
glimora_install_packages
export CCACHE_DIR="${CCACHE_DIR:-$PWD/.ccache}"
glimora_configure_build build-release Release -DGLIMORA_TESTS=OFF -DGLIMORA_BENCH=OFF
if [ -x build-release/bin/glimora ]; then
  exec build-release/bin/glimora "$@"
fi
echo "Glimora's window is not part of this build. Programs built:"
find build-release/bin -maxdepth 1 -type f -executable -printf '  %f\n'
echo "The libraries hold the frame model, codecs, block stores, wiring, DXF import and export;"
echo "./test.sh exercises them."
