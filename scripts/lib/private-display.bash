# Sourced by the scripts that need an X display of their own.
#
# start_private_display FIRST LAST: starts Xvfb (1024 x 768) on the first display number from
# FIRST to LAST that is free, exports DISPLAY, sets xvfb_pid for the caller's cleanup, and
# waits until the server answers. Each script keeps its own range, so that two of them running
# at once do not race for the same number.
start_private_display() {
  local n display=
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  [ -n "$display" ] || { echo "$(basename "$0"): no free X display from :$1 to :$2" >&2; return 1; }
  Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
