#!/usr/bin/env bash
# Sets up, builds (Release) and starts the game in its window. Arguments go to the game,
# e.g. `scripts/run.sh --shot out.png 1280 720` writes a headless screenshot instead.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$ROOT/scripts/install-deps.sh"
BUILD="$ROOT/build/release"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTHORNMERE_TESTS=OFF -DTHORNMERE_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target thornmere >/dev/null
exec "$BUILD/thornmere" "$@"
