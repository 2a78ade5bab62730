#!/usr/bin/env bash
# Kept images against a real X server with a compositor: runs the surface's own tests on X11.
E2E_DISPLAY="${E2E_DISPLAY:-191}"
. "$(dirname "$0")/xsession.sh"
e2e_start_x 640x480
QT_QPA_PLATFORM=xcb "$1" || fail "the image surface tests failed on X11"
pass "image surface on X11"
