#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the built viewer as a person would: on a private X server of its
# own, by keyboard and mouse through the X server, checking what shows on
# screenshots and in the window list. What offscreen tests cannot see: the
# real open dialog, focus after modal dialogs, drag and drop, keyboard
# layouts, a file dropped from another program.
#
# Usage: smoke.sh VIEWER RTIGEN DRAGSOURCE
set -euo pipefail

viewer=$1
rtigen=$2
dragsource=$3
work=$(mktemp -d)
xvfb_pid=
viewer_pid=
source_pid=

cleanup() {
    if [ -n "$source_pid" ]; then
        kill "$source_pid" 2>/dev/null || true
        wait "$source_pid" 2>/dev/null || true
    fi
    if [ -n "$viewer_pid" ]; then
        kill "$viewer_pid" 2>/dev/null || true
        wait "$viewer_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        import -display "$DISPLAY" -window root smoke-failure.png 2>/dev/null &&
            echo "screen at the failure: $PWD/smoke-failure.png" >&2
    fi
    [ -s "$work/viewer.log" ] && sed 's/^/viewer: /' "$work/viewer.log" >&2
    exit 1
}

# Runs a command until it succeeds, for at most the given seconds.
within() {
    local seconds=$1
    shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}

# Whether a command keeps failing for the given seconds.
never_within() {
    ! within "$@"
}

windows() { xdotool search --onlyvisible --name "$1" 2>/dev/null | wc -l; }
shown() { [ "$(windows "$1")" -ge 1 ]; }
shown_once() { [ "$(windows "$1")" -eq 1 ]; }
gone() { [ "$(windows "$1")" -eq 0 ]; }
caption_is() { [ "$(xdotool getwindowname "$main" 2>/dev/null)" = "$1" ]; }
# The keyboard to a window just shown, as a window manager gives it on
# showing: without one, keys typed at once could still go to the window before.
focus_shown() {
    local w
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && timeout 10 xdotool windowfocus --sync "$w"
}

shot() { import -display "$DISPLAY" -window root "$work/$1.png"; }
crop() { convert "$work/$1.png" -crop "$2" +repage "$work/$3.png"; }
# Pixels of exactly one colour in a part of a screenshot.
colour_count() {
    convert "$work/$1.png" -crop "$2" +repage -fill black +opaque "$3" -fill white -opaque "$3" \
        -format '%[fx:round(mean*w*h)]' info:
}
same_picture() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1)" = 0 ]; }

key() { xdotool key --delay 30 "$@"; }
# Moves the pointer over a point of the main window, then clicks.
click() {
    xdotool mousemove --window "$main" "$1" "$2"
    sleep 0.2
    xdotool click 1
}

# Layout of the main window at its first size, in its own coordinates
# (without a window manager it sits at 0,0, so screenshots agree).
row_y() { echo $((58 + 18 * $1 + 9)); } # centre of tree row n
row_band() { echo "600x12+20+$((58 + 18 * $1 + 3))"; }
pane_x=1100       # right of the pane's first line
pane_y=45         # the pane's first line
pane_text=140x14+766+38
box_x=1250        # the search box
box_y=18
box=270x20+1137+9
mark=rgb\(192,252,103\)

# ---- a private X server and the viewer on it ------------------------------

"$rtigen" --events 200 --seed 3 --out "$work/trace.rti" >/dev/null
"$rtigen" --events 50 --seed 4 --out "$work/second.rti" >/dev/null
mkdir -p "$work/home" "$work/config" "$work/run"
chmod 700 "$work/run"

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$work/display" \
    2>"$work/xvfb.log" &
xvfb_pid=$!
within 30 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=:$(tr -d '\n' <"$work/display")
within 30 xdpyinfo >/dev/null 2>&1 || fail "the X server $DISPLAY does not answer"

HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run \
    QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$viewer" >"$work/viewer.log" 2>&1 &
viewer_pid=$!
within 60 shown '^DoviVov$' || fail "the main window did not show"
main=$(xdotool search --onlyvisible --name '^DoviVov$' | head -1)
# The keyboard to the main window, as a window manager gives it on showing.
timeout 10 xdotool windowfocus --sync "$main" || fail "the main window took no keyboard focus"

# ---- open a trace through the real open dialog, by keyboard --------------

key ctrl+o
within 30 shown '^Открыть$' || fail "Ctrl+O showed no open dialog"
focus_shown '^Открыть$' || fail "the open dialog took no keyboard focus"
shown_once '^Открыть$' || fail "Ctrl+O showed $(windows '^Открыть$') open dialogs"
xdotool type --delay 20 "$work/trace.rti"
key Return
if ! within 20 caption_is 'DoviVov - trace.rti'; then
    # A Return taken by the file name's completion list leaves the dialog open.
    shown '^Открыть$' && key Return
    within 60 caption_is 'DoviVov - trace.rti' || fail "the trace did not load"
fi
never_within 3 shown '^Открыть$' || fail "an open dialog is left after loading"
# Left on screen, the file name's completion list would take the next click.
! shown '^orvolog$' || fail "the file name's completion list stayed after the dialog"

# ---- click a row; Space marks it and Down leaves it green -----------------

row=2
shot before-click
crop before-click "$(row_band $row)" row-unselected
selected() {
    shot click
    crop click "$(row_band $row)" row-now
    ! same_picture row-unselected row-now
}
for _ in 1 2 3 4 5; do
    click 100 "$(row_y $row)"
    if within 3 selected; then break; fi
done
selected || fail "a click did not select row $row"
key space Down
marked() {
    shot marked
    [ "$(colour_count marked "$(row_band $row)" "$mark")" -gt 3000 ]
}
within 10 marked || fail "Space then Down did not leave row $row marked green"

# ---- the timeline: a click near its end shows a late event ----------------

timeline_y=850 # the strip, over the status bar
pane_changed() {
    shot "$1"
    crop "$1" "$pane_text" "$1-pane"
    ! same_picture "$2" "$1-pane"
}
shot before-timeline
crop before-timeline "$pane_text" before-timeline-pane
click 1450 $timeline_y
within 10 pane_changed after-timeline before-timeline-pane ||
    fail "a click on the timeline showed no other event"

# ---- the slowest calls: Ctrl+D, Enter goes to the call, Esc closes ---------

key End # the last row: a call that is not the longest
within 10 pane_changed at-end before-timeline-pane || true
key ctrl+d
within 20 shown '^Самые долгие вызовы$' || fail "Ctrl+D showed no slowest-calls window"
slow=$(xdotool search --onlyvisible --name '^Самые долгие вызовы$' | head -1)
timeout 10 xdotool windowfocus --sync "$slow" || fail "the slowest-calls window took no focus"
shot before-slow
crop before-slow "$pane_text" before-slow-pane
key Return
within 10 pane_changed after-slow before-slow-pane || fail "Enter on the longest call showed it not"
key Escape
within 10 gone '^Самые долгие вызовы$' || fail "Esc left the slowest-calls window open"
timeout 10 xdotool windowfocus --sync "$main" || fail "the main window took no keyboard focus"

# ---- Ctrl+O from the tree, cancelled: one dialog, none left ---------------

key ctrl+o
within 30 shown '^Открыть$' || fail "Ctrl+O in the tree showed no open dialog"
focus_shown '^Открыть$' || fail "the open dialog took no keyboard focus"
shown_once '^Открыть$' || fail "Ctrl+O in the tree showed $(windows '^Открыть$') dialogs"
key Escape
within 30 gone '^Открыть$' || fail "the open dialog stayed, or came back, after Esc"
never_within 3 shown '^Открыть$' || fail "a second open dialog followed the cancelled one"

# ---- the next open: a typed path replaces the remembered file name --------

key ctrl+o
within 30 shown '^Открыть$' || fail "Ctrl+O showed no open dialog the second time"
focus_shown '^Открыть$' || fail "the open dialog took no keyboard focus"
xdotool type --delay 20 "$work/second.rti"
key Return
if ! within 20 caption_is 'DoviVov - second.rti'; then
    shown '^Открыть$' && key Return
    within 60 caption_is 'DoviVov - second.rti' ||
        fail "a typed path did not open the second trace (the dialog holds: $(windows '^Открыть$'))"
fi
never_within 3 shown '^Открыть$' || fail "an open dialog is left after the second load"

# ---- Ctrl+F, a missing text and Enter: the miss box ------------------------

key ctrl+f
xdotool type --delay 20 'zzqq-not-in-the-trace'
key Return
within 30 shown '^Orvo Log$' || fail "no message box after searching a missing text"
# On a busy machine the box can show before it has the keyboard: a Return
# pressed then is lost, so it is pressed again while the box stays.
box_closed() {
    key Return
    sleep 1
    gone '^Orvo Log$'
}
within 30 box_closed || fail "Enter did not close the message box"

# ---- drag the pane's first line onto the search box: the pane keeps it ----

click $pane_x $pane_y
sleep 0.3
shot pane-before
crop pane-before "$pane_text" pane-text-before
crop pane-before "$box" box-before
key Home shift+End
xdotool mousemove --window "$main" 820 $pane_y
sleep 0.2
xdotool mousedown 1
for step in $(seq 1 15); do
    xdotool mousemove --window "$main" $((820 + step * (box_x - 820) / 15)) \
        $((pane_y + step * (box_y - pane_y) / 15))
    sleep 0.05
done
sleep 0.3
xdotool mouseup 1
dropped() {
    shot dropped
    crop dropped "$box" box-after
    ! same_picture box-before box-after
}
within 10 dropped || fail "the drop did not reach the search box"
click $pane_x $pane_y
pane_kept() {
    shot pane-after
    crop pane-after "$pane_text" pane-text-after
    same_picture pane-text-before pane-text-after
}
within 5 pane_kept || fail "the drop changed the pane's text"

# ---- a Russian layout: Ctrl + the physical O key still opens --------------

setxkbmap -display "$DISPLAY" ru
xdotool keydown Control_L
xdotool key 32 # the O key's keycode
xdotool keyup Control_L
within 30 shown '^Открыть$' || fail "Ctrl + the O key under a Russian layout opened nothing"
focus_shown '^Открыть$' || fail "the open dialog took no keyboard focus"
key Escape
within 30 gone '^Открыть$' || fail "the open dialog stayed, or came back, after Esc"

kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended"
setxkbmap -display "$DISPLAY" us

# ---- the command line: --help, and a file named on it opens ---------------

"$viewer" --help | grep -q '^Usage: orvolog \[FILE\]' || fail "--help printed no usage line"
kill "$viewer_pid"
wait "$viewer_pid" 2>/dev/null || true
within 30 gone '^DoviVov' || fail "the first viewer did not close"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run \
    QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$viewer" "$work/trace.rti" >>"$work/viewer.log" 2>&1 &
viewer_pid=$!
within 60 shown '^DoviVov - trace.rti$' || fail "a file named on the command line did not open"
main=$(xdotool search --onlyvisible --name '^DoviVov - trace.rti$' | head -1)
# Row 0 shows text: its band is not all white. The rows stream in after the
# caption changes, so they are waited for.
command_line_rows() {
    shot command-line
    [ "$(colour_count command-line "$(row_band 0)" 'rgb(255,255,255)')" -lt 7000 ]
}
within 30 command_line_rows || fail "no rows after opening from the command line"
never_within 2 shown '^Orvo Log$' || fail "opening from the command line showed a message"

# ---- a file dragged from another program onto the tree opens ---------------

XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb "$dragsource" "$work/second.rti" 1420 910 >"$work/dragsource.log" 2>&1 &
source_pid=$!
within 30 shown '^e2e-dragsource$' || fail "the drag source did not show"
xdotool mousemove 1500 950
sleep 0.2
xdotool mousedown 1
for step in $(seq 1 20); do
    # From the source to row 5 of the tree.
    xdotool mousemove $((1500 - step * 1200 / 20)) $((950 - step * (950 - $(row_y 5)) / 20))
    sleep 0.05
done
sleep 0.3
xdotool mouseup 1
within 30 caption_is 'DoviVov - second.rti' ||
    fail "a file dropped on the tree did not open ($(cat "$work/dragsource.log"))"
never_within 2 shown '^Orvo Log$' || fail "opening a dropped file showed a message"

# ---- the followed file removed: the rows stay, and no box -------------------

follow_x=58 # the second toolbar button
follow_y=19
click $follow_x $follow_y
sleep 0.5
rm "$work/second.rti"
never_within 3 shown '^Orvo Log$' || fail "removing the followed file showed a message box"
key F5
never_within 2 shown '^Orvo Log$' || fail "F5 after the file was removed showed a message box"
caption_is 'DoviVov - second.rti' || fail "removing the followed file changed the caption"
shot removed
[ "$(colour_count removed "$(row_band 0)" 'rgb(255,255,255)')" -lt 7000 ] ||
    fail "removing the followed file emptied the view"

kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended"

# ---- a line of 4 MB, under a Russian layout: shown, copied whole ------------

# An event whose message is one line of 4 MB between two short events.
long_line="$(head -c 4000000 /dev/zero | tr '\0' 'x')zqhit-end"
event() { # number, argument text, message text
    printf '2026-03-14 10:22:31.123\tINFO\tT\tC\tm%s\t12\t%s\tS\t%s\t%s\r\n%s%s' \
        "$1" "$1" "${#2}" "${#3}" "$2" "$3"
}
{
    event 0 $'@nestlevel=1@ \r\n' $'select 1\r\n'
    event 1 $'@nestlevel=1@ \r\n' "$long_line"$'\r\n'
    event 2 $'@nestlevel=1@ \r\n' $'select 2\r\n'
} >"$work/long.rti"
kill "$viewer_pid"
wait "$viewer_pid" 2>/dev/null || true
within 30 gone '^DoviVov' || fail "the viewer did not close"
HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run \
    QT_QPA_PLATFORM=xcb LANG=C.UTF-8 "$viewer" "$work/long.rti" >>"$work/viewer.log" 2>&1 &
viewer_pid=$!
within 60 shown '^DoviVov - long.rti$' || fail "the trace with a long line did not open"
main=$(xdotool search --onlyvisible --name '^DoviVov - long.rti$' | head -1)
timeout 10 xdotool windowfocus --sync "$main" || fail "the main window took no keyboard focus"
setxkbmap -display "$DISPLAY" ru
click 100 "$(row_y 1)"
sleep 0.5
click $pane_x $pane_y
# Ctrl + the physical A and C keys: select all, copy.
xdotool keydown Control_L
xdotool key 38
xdotool key 54
xdotool keyup Control_L
copied() {
    # The argument line and the break after the message are copied too.
    [ "$(XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb "$dragsource" --clipboard | tr -d '\r')" = \
        "$((${#long_line} + 18)) xxxxxzqhit-end" ]
}
within 30 copied || fail "Ctrl+A, Ctrl+C under a Russian layout did not copy the long event whole:" \
    "$(XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb "$dragsource" --clipboard | head -c 80)"
# The window still answers: the next row shows at once.
key Down
never_within 2 shown '^Orvo Log$' || fail "the long line showed a message"
setxkbmap -display "$DISPLAY" us

kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended"

# ---- a large trace streams in: rows show while it is read, the window answers

"$rtigen" --size 300M --profile short --seed 5 --out "$work/big.rti" >/dev/null
# The viewer owns the clipboard: the probe's reads are answered by its event loop.
key ctrl+f
xdotool type --delay 20 "probe-text"
key ctrl+a ctrl+c
key ctrl+o
within 30 shown '^Открыть$' || fail "Ctrl+O showed no open dialog for the large trace"
focus_shown '^Открыть$' || fail "the open dialog took no keyboard focus"
xdotool type --delay 20 "$work/big.rti"
key Return
within 30 caption_is 'DoviVov - big.rti' || fail "the large trace did not start to load"
probe=$(XDG_RUNTIME_DIR=$work/run QT_QPA_PLATFORM=xcb "$dragsource" --probe probe-text 2)
echo "while the large trace loads: $probe (answers, the longest wait in ms)"
[ "${probe%% *}" -ge 10 ] || fail "the window did not answer while the large trace loaded: $probe"
first_row_shown() {
    shot big
    [ "$(colour_count big "$(row_band 0)" 'rgb(255,255,255)')" -lt 7000 ]
}
within 60 first_row_shown || fail "the large trace showed no rows"
key Down
kill -0 "$viewer_pid" 2>/dev/null || fail "the viewer ended"
echo "smoke test passed on $DISPLAY"
