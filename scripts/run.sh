#!/usr/bin/env bash
# Builds the program and starts it on the bundled sample library.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "没有图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置），无法打开程序窗口。" >&2
  echo "No display: set DISPLAY (or run under a virtual one, e.g. xvfb-run -a scripts/run.sh)." >&2
  exit 1
fi
exec build/bin/briefing "$@"
