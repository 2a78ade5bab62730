#!/usr/bin/env bash
# The X11 pieces that need a real server: kept window images and moves told to Qt, under openbox
# and a compositor.
E2E_DISPLAY="${E2E_DISPLAY:-191}"
. "$(dirname "$0")/xsession.sh"
e2e_start_x 640x480
# openbox names itself before its event loop runs; a window mapped before then is never managed.
sleep 1
QT_QPA_PLATFORM=xcb "$1" || fail "the X11 tests failed"
pass "X11 image surface and move notices"
