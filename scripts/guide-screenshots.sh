#!/bin/sh
# Remakes the user guide's screenshots (doc/guide/images/*.png) from the built program
# on a virtual display of its own: a new project from the template, its overview,
# generation from the bundled library, then each window the guide shows. The program
# runs with a throw-away home folder, so nothing of the user's is touched.
#   scripts/guide-screenshots.sh [BUILD_FOLDER]
# Needs xvfb, openbox, xdotool, imagemagick and sqlite3. Clicks go to places on a 1366x768
# screen: after a change of the windows' layout, look at the pictures before keeping
# them (git diff shows which changed).
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build}
program=$build/bin/briefing
images=$repo/doc/guide/images
[ -x "$program" ] || { echo "no program at $program: build the target briefing first" >&2; exit 1; }
for tool in Xvfb openbox xdotool import convert sqlite3; do
    command -v $tool >/dev/null || { echo "$tool is missing (apt-get install xvfb openbox xdotool imagemagick sqlite3)" >&2; exit 1; }
done

work=$(mktemp -d)
display=:$(shuf -i 50-99 -n 1)
Xvfb $display -screen 0 1366x768x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display openbox >"$work/openbox.log" 2>&1 &
wm=$!
app=
finish() {
    [ -n "$app" ] && kill $app 2>/dev/null
    kill $wm $xvfb 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

export DISPLAY=$display HOME=$work/home LANG=C.UTF-8 LC_ALL=C.UTF-8
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
mkdir -p "$HOME/Documents" "$work/shots"
# File names typed into dialogs stay ASCII: xdotool now and then drops a Chinese
# character, so Chinese is typed one character at a time and kept short.
project=$HOME/Documents/sample.KXF
type_text() {
    printf '%s' "$1" | grep -o . | while IFS= read -r character; do
        xdotool type "$character"; sleep 0.15
    done
}
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; sleep "${4:-0.6}"; }
screen() { import -window root "$work/shots/$1.png"; }
# The active window with its frame.
window() { import -frame -window "$(xdotool getactivewindow)" "$work/shots/$1.png"; }
keep() { # name [crop]: reduced to a palette of 128 colours, under 150 KB
    if [ $# -gt 1 ]; then set -- "$1" -crop "$2" +repage; fi
    name=$1; shift
    convert "$work/shots/$name.png" "$@" -strip -dither None -colors 128 "PNG8:$images/$name.png"
}

"$program" >"$work/program.log" 2>&1 &
app=$!
sleep 6

# A new project: the overview opens by itself. Its values are written straight into
# the project file (typed, some characters would go missing), then shown again.
xdotool key ctrl+n; sleep 2
xdotool type "$project"; xdotool key Return; sleep 6
xdotool key Escape; sleep 1
row=1
for value in 滨江花园二期3号楼 江城置业有限公司 江城建工集团第三分公司 恒信工程监理有限公司 江城市滨江路88号 \
             主体结构工程 2024年3月15日 李建国 王强; do
    sqlite3 "$project" "Update GcInfo Set Value = '$value' Where ID = $row"
    row=$((row + 1))
done
click 485 68 1 2
xdotool mousemove 700 600; sleep 0.5
window overview; keep overview
click 767 547 1 1.5

# Generation: three categories ticked, one opened.
click 227 68 1 3
for y in 206 220 234; do click 450 $y 1 0.4; done
click 429 220; xdotool mousemove 700 500; sleep 0.3
window generate; keep generate
click 450 290 1 0.3; click 450 304 1 0.3
click 809 604 1 30          # 生成; the run takes a while
xdotool key Return; sleep 1.5

# A briefing on screen.
click 114 237 1 5
screen main; keep main

# Find by content.
click 437 68 1 2
click 518 374 1 0.5; click 700 300 1 0.3
type_text 保护层; sleep 0.5
click 711 446 1 4
window find; keep find
click 792 446 1 1

# Print preview.
click 113 68 1 5
window preview; keep preview
xdotool key Escape; sleep 1

# The index's menu.
click 70 129 1 1; click 70 129 3 1
screen indexmenu; keep indexmenu 268x265+0+100
xdotool key Escape; sleep 0.5

# 全部导出PDF of the whole project (a briefing is focused), caught in progress.
click 114 147 1 3; click 114 147 3 1
xdotool key Up Up Return; sleep 2
xdotool type "$HOME/Documents/book.pdf"; xdotool key Return; sleep 2.5
window pdfbook; keep pdfbook
sleep 30

# The library's menu over a material shown read-only, then its editing window.
click 13 496 1 0.5; click 100 514 1 3; click 100 514 3 1
screen library; keep library
click 160 660 1 5
screen editwindow; keep editwindow
xdotool key ctrl+w; sleep 2

# A change left by a killed program is offered at the next open.
click 114 165 1 4; click 900 680 1 0.5
type_text 补充; sleep 35     # a recovery copy is written within half a minute
kill -9 $app; sleep 2
"$program" "$project" >>"$work/program.log" 2>&1 &
app=$!
sleep 10
window recovery; keep recovery
xdotool key Return

ls -l "$images"
