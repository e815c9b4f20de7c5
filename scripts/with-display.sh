#!/usr/bin/env bash
# Runs a command with an X display: the current one when there is one, else a private Xvfb.
# JUCE 7 expects some window-manager atoms to exist; a bare Xvfb has none, so they are
# interned first.
set -euo pipefail

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    exec "$@"
fi

# Xvfb picks a free display number itself and writes it to a pipe, so that several runs
# started at once never share (and tear down) one server.
fifo_dir=$(mktemp -d)
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1600x1200x24 -noreset -nolisten tcp 3>"$fifo_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
read -r number < "$fifo_dir/display"
export DISPLAY=":$number"

for i in $(seq 1 100); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.05
done

for atom in WM_PROTOCOLS WM_DELETE_WINDOW WM_STATE WM_TAKE_FOCUS _NET_WM_PING _NET_WM_STATE \
            _NET_WM_NAME _NET_WM_ICON _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL \
            _NET_ACTIVE_WINDOW _NET_SUPPORTED _NET_FRAME_EXTENTS _NET_WM_PID UTF8_STRING \
            _MOTIF_WM_HINTS XdndAware XdndEnter XdndLeave XdndPosition XdndStatus XdndDrop \
            XdndFinished XdndSelection XdndTypeList XdndActionList XdndActionCopy XdndActionPrivate \
            CLIPBOARD TARGETS; do
    xprop -root -f JUCE_PREINTERN 32a -set JUCE_PREINTERN "$atom" >/dev/null 2>&1 || true
done
xprop -root -remove JUCE_PREINTERN >/dev/null 2>&1 || true

"$@"
