# Sourced by the DOSBox test scripts: a virtual X display, one DOSBox on it, keys confirmed by
# their effect, and a clean end. The caller sets `work` (its scratch folder) and defines `fail`.
#
# DOSBox writes its log lines (each capture it opens or closes, each file the batch redirects to)
# line by line, so they tell when a key has been handled. A key can be lost, as one sent while
# DOSBox resizes its window for a new video mode is, so each one is sent again until its effect
# shows. DOSBox closes its captures (and fills in a WAV header) only when it is told to stop or
# ends, so nothing it wrote is read before it has ended.

xvfb_pid= dosbox_pid=

dosbox_cleanup() {
  [ -n "$dosbox_pid" ] && kill "$dosbox_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  dosbox_pid= xvfb_pid=
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_until LIMIT_S COMMAND...: runs COMMAND every 0.1 s until it succeeds (0) or LIMIT_S (whole
# seconds) pass (1).
wait_until() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt $deadline ] || return 1
    sleep 0.1
  done
}

dosbox_running() { [ -n "$dosbox_pid" ] && kill -0 "$dosbox_pid" 2>/dev/null; }
dosbox_ended() { ! dosbox_running; }

# An X server of its own (the server picks a free display number) that answers clients.
# -noreset: an X server resets when its last client leaves, and a client that connects during the
# reset fails; SDL opens and closes the display once before it opens it for good.
start_xvfb() {  # SCREEN, e.g. 1024x768x24
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_until 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(cat "$work/display")"
  wait_until 10 xdotool getdisplaygeometry >/dev/null 2>&1 ||
    fail "the X server on $DISPLAY does not answer"
}

start_dosbox() {  # CONF
  # stdbuf: the log lines arrive as DOSBox writes them, not when it exits. SDL_VIDEODRIVER: no
  # falling back to drawing into the terminal when the display cannot be opened.
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy stdbuf -oL dosbox -conf "$1" >"$work/dosbox.log" 2>&1 &
  dosbox_pid=$!
}

dosbox_window() { xdotool search --pid "$dosbox_pid" 2>/dev/null | tail -1; }
dosbox_has_window() { [ -n "$(dosbox_window)" ]; }

# The window is looked up for each key: DOSBox may make a new one when the video mode changes.
send_key() {  # xdotool arguments, e.g. key ctrl+F5
  local window
  window=$(dosbox_window)
  [ -n "$window" ] || return 1
  xdotool windowfocus "$window" 2>/dev/null
  xdotool "$@" 2>/dev/null
}

# log_count TEXT: how many of DOSBox's log lines hold TEXT.
log_count() { grep -c -F -- "$1" "$work/dosbox.log"; }

# press_until WAIT_S CONDITION KEY...: sends the key until CONDITION (a command) holds, waiting
# WAIT_S after each try, at most 4 tries. The condition is looked at before each try, so a key
# that was slow rather than lost is not sent twice.
press_until() {
  local wait_s=$1 condition=$2 try
  shift 2
  for try in 1 2 3 4; do
    "$condition" && return 0
    dosbox_running || return 1
    [ $try -gt 1 ] && echo "  (sending '$*' again: try $try)" >&2
    send_key "$@"
    wait_until "$wait_s" "$condition" && return 0
  done
  return 1
}

# The sound capture's state: on after "Capturing Wave Output", off after "Stopped capturing".
wave_capture_state() {
  grep -E 'Capturing Wave Output|Stopped capturing wave output' "$work/dosbox.log" | tail -1 |
    grep -q '^Capturing' && echo on || echo off
}
wave_capture_on() { [ "$(wave_capture_state)" = on ]; }
wave_capture_off() {
  [ "$(wave_capture_state)" = off ] && [ "$(log_count 'Stopped capturing')" -gt 0 ]
}

# take_screenshot: presses ctrl+F5 until DOSBox opens a new screenshot, waits until the PNG is
# written whole (its IEND chunk at the end) and prints its path.
shots_before=0
screenshot_taken() { [ "$(log_count 'Capturing Screenshot to ')" -gt "$shots_before" ]; }
png_complete() {
  [ "$(tail -c 12 "$1" 2>/dev/null | head -c 8 | od -An -tx1 | tr -d ' \n')" = 0000000049454e44 ]
}
take_screenshot() {
  shots_before=$(log_count 'Capturing Screenshot to ')
  press_until 2 screenshot_taken key ctrl+F5 || return 1
  local path
  path=$(grep -F 'Capturing Screenshot to ' "$work/dosbox.log" | tail -1 |
    sed 's/^Capturing Screenshot to //')
  wait_until 5 png_complete "$path" || return 1
  echo "$path"
}

# end_dosbox LIMIT_S: asks DOSBox to end (SIGTERM is its window's close: it closes every capture
# as on a normal exit) and waits for it; its exit status goes to dosbox_status. Fails when it is
# still running after LIMIT_S.
end_dosbox() {
  if dosbox_running; then
    kill -TERM "$dosbox_pid" 2>/dev/null
    wait_until "$1" dosbox_ended || return 1
  fi
  wait "$dosbox_pid" 2>/dev/null
  dosbox_status=$?
  dosbox_pid=
}
