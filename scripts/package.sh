#!/usr/bin/env bash
# Builds the Debian package of the program: <build folder>/briefing_<version>_<arch>.deb
# (the build folder is build/ unless one is given), then checks it with lintian when
# lintian is installed. Install it with: sudo apt-get install ./build/briefing_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
bash scripts/install-deps.sh
if ! command -v dpkg-shlibdeps >/dev/null; then
  echo "CPack needs dpkg-shlibdeps: apt-get install dpkg-dev" >&2
  exit 1
fi
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j"$(nproc)" --target briefing briefing-render briefing-parse sample_library install_files
rm -f "$dir"/briefing_*.deb
(cd "$dir" && cpack -G DEB)
deb="$(ls "$dir"/briefing_*.deb)"
if command -v lintian >/dev/null; then
  lintian --pedantic --info "$deb"
fi
echo "$deb ($(du -h "$deb" | cut -f1))"
