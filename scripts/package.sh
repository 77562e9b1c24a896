#!/usr/bin/env bash
# Installs what is missing, builds Ketrin and makes the Debian package
# build/ketrin_<version>_<arch>.deb; install it with `apt-get install ./build/ketrin_*.deb`.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
(cd build && cpack -G DEB)
ls build/ketrin_*.deb
