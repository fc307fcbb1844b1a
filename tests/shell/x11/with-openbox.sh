#!/bin/sh
# Runs a program on the current X display under the openbox window manager:
# placement only shows with a window manager, which reparents, frames and
# places windows. openbox reports through a pipe when it manages the screen;
# the wait for it is bounded.
set -u
dir=$(mktemp -d) || exit 2
ready="$dir/ready"
mkfifo "$ready" || exit 2
openbox --sm-disable --startup "sh -c 'echo up > $ready'" >"$dir/log" 2>&1 &
wm=$!
if ! timeout 30 sh -c "read line < '$ready'"; then
    echo "openbox did not start:" >&2
    cat "$dir/log" >&2
    kill "$wm" 2>/dev/null
    rm -rf "$dir"
    exit 2
fi
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
rm -rf "$dir"
exit $rc
