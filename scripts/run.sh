#!/usr/bin/env bash
# Builds the program (not the tests) and starts it on the bundled sample library.
# Without a display it starts on a virtual one (Xvfb) and says how to look at it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh briefing briefing-render briefing-parse sample_library
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置）：程序在虚拟显示（Xvfb）上运行，看不到窗口。" >&2
  echo "No display: running on a virtual one (xvfb-run); set DISPLAY to see the window." >&2
  exec xvfb-run -a -s "-screen 0 1366x768x24" build/bin/briefing "$@"
fi
exec build/bin/briefing "$@"
