#!/usr/bin/env bash
# Builds the programs and starts the gateway on the embedded databases.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
if [ ! -x build/bin/bmorvanta ]; then
  echo "run-gateway: the gateway program is not built yet (it arrives with its own piece of work)." >&2
  exit 1
fi
