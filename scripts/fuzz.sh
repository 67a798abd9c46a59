#!/bin/sh
# Builds one fuzz target of the zip and XML parsers and runs it for some minutes.
# Usage: scripts/fuzz.sh TARGET MINUTES   (TARGET: composer, docxtext or zippackage)
# The build goes to build-fuzz/; corpus, findings and the log stay outside the repository
# in $FUZZ_WORK (default ~/.cache/briefing-fuzz/TARGET). Findings belong in tests/fuzz/TARGET/.
set -eu
target=${1:?target: composer, docxtext or zippackage}
minutes=${2:?minutes}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
work=${FUZZ_WORK:-${XDG_CACHE_HOME:-$HOME/.cache}/briefing-fuzz}/$target

launcher=""
if command -v ccache >/dev/null 2>&1; then
    launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
fi
cmake -S "$root" -B "$build" -DBRIEFING_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang $launcher >/dev/null
cmake --build "$build" -j2 --target "fuzz_$target"

mkdir -p "$work/corpus" "$work/findings"
python3 "$root/fuzz/make_seeds.py" "$target" "$work/seeds"
cd "$work"
nice -n 10 "$build/fuzz/fuzz_$target" "$work/corpus" "$work/seeds" \
    -dict="$root/fuzz/docx.dict" -max_total_time=$((minutes * 60)) -rss_limit_mb=2048 -timeout=10 \
    -artifact_prefix="$work/findings/" -print_final_stats=1 2>&1 | tee "$work/fuzz.log"
