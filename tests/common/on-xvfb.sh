#!/bin/sh
# Runs a program on an X server of its own:
#   on-xvfb.sh <width>x<height>x<depth> program [arguments...]
# Xvfb takes the first display number no other server holds and then tells
# it, so that many runs may start at once: a number found free first and
# taken after is a race with every run starting beside it. Only a client
# holding this run's cookie may connect. The server, its cookie and the
# number's pipe live in a private folder and go with the run.
set -u
screen=$1
shift
dir=$(mktemp -d) || exit 2
auth="$dir/auth"
told="$dir/display"
server=
program=
end() {
    [ -n "$program" ] && kill "$program" 2>/dev/null
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$dir"
}
trap 'end; exit 143' TERM INT HUP
# The server takes each cookie in its file whatever display the entry names;
# a client looks for the one of its display, written once the number is known.
cookie=$(mcookie) && : >"$auth" && xauth -q -f "$auth" add :0 . "$cookie" && mkfifo "$told" || { end; exit 2; }
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -auth "$auth" 3>"$told" >"$dir/log" 2>&1 &
server=$!
# Written when the server takes connections; nothing when it fails to start.
number=$(timeout 60 head -n 1 "$told")
if [ -z "$number" ] || ! xauth -q -f "$auth" add ":$number" . "$cookie"; then
    echo "Xvfb did not start:" >&2
    cat "$dir/log" >&2
    end
    exit 2
fi
# In the background, so that a stop reaches the program at once.
DISPLAY=":$number" XAUTHORITY="$auth" "$@" &
program=$!
wait "$program"
rc=$?
program=
end
exit $rc
