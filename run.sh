#!/usr/bin/env bash
# Installs what is missing, builds Release and starts Glimora (with an optional
# project .zur or controller configuration .cfg).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
glimora_install_packages
glimora_configure_build build-release Release -DGLIMORA_TESTS=OFF -DGLIMORA_BENCH=OFF
exec build-release/bin/glimora "$@"
