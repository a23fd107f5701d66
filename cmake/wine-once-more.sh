#!/bin/sh
# Starts a Windows program under wine for the Windows suite (ctest and test discovery). wine
# now and then fails to start a program, which then prints nothing at all; every program of
# the suite prints something, so such a start is tried once more.
export WINEDEBUG="${WINEDEBUG:--all}" WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
out=$(mktemp) && err=$(mktemp) || exit 1
for attempt in 1 2; do
    wine "$@" >"$out" 2>"$err"
    status=$?
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ]; then
        break
    fi
done
cat "$out"
cat "$err" >&2
rm -f "$out" "$err"
exit "$status"
