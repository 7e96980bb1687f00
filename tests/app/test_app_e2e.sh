#!/usr/bin/env bash
# The program as a new user meets it, installed into a fresh HOME: the window, the starter mix heard on the
# null device, a second start handing a mix URL over, SIGTERM saving everything, the next start coming back
# to the autosave, a walk through the desktop's clipboard and links and files that do not open, and the line
# printed without a display.
#   test_app_e2e.sh <build tree>
# Runs under xvfb-run -a (it starts one when there is no display). Every check prints what it saw; the
# script ends with the number of failed checks as its status.
set -uo pipefail
build=$(cd "${1:?usage: $0 <build tree>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a "$0" "$@"; fi

failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }

root=$(mktemp -d "${TMPDIR:-/tmp}/ravelox-e2e.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done
  # RAVELOX_E2E_KEEP=1 keeps the shots, recordings and logs for a look.
  if [ "${RAVELOX_E2E_KEEP:-0}" = 1 ]; then echo "kept $root"; else rm -rf "$root"; fi
}
trap cleanup EXIT

export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share"
export RAVELOX_DOCUMENTS="$HOME/Documents" XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp"
mkdir -p "$RAVELOX_DOCUMENTS" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$source/scripts/lsan.supp}
user="$RAVELOX_DOCUMENTS/quorvane/ravelox/paks/User_Content"

# ---- The install
RAVELOX_INSTALL_BUILD="$build" "$source/scripts/install.sh" --prefix "$HOME/.local" > "$root/install.log" 2>&1 ||
  fail "install.sh: $(tail -3 "$root/install.log")"
program="$HOME/.local/bin/ravelox"
desktop="$HOME/.local/share/applications/ravelox.desktop"
check "the installed program" test -x "$program"
check "desktop-file-validate accepts the entry" desktop-file-validate "$desktop"
check "the entry starts the installed program" grep -qx "Exec=$program %u" "$desktop"
check "the announcement library beside the program" test -f "$HOME/.local/lib/ravelox/libqvannounce.so"
check "the MIME package and the icon" test -f "$HOME/.local/share/mime/packages/ravelox.xml" -a \
  -f "$HOME/.local/share/icons/hicolor/scalable/apps/ravelox.svg"
for scheme in ravelox wembric; do
  answer=$(xdg-mime query default "x-scheme-handler/$scheme")
  check "xdg-mime names ravelox.desktop for $scheme:// ($answer)" test "$answer" = ravelox.desktop
done

# ---- A loopback update server that counts its requests
cat > "$root/update_server.py" <<'PY'
import http.server, sys
log = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log, "a") as f: f.write(self.path + "\n")
        body = b"5.2.11"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args): pass
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
: > "$root/update.log"
python3 "$root/update_server.py" "$root/update.log" > "$root/update.port" &
pids+=("$!")
for _ in $(seq 100); do [ -s "$root/update.port" ] && break; sleep 0.05; done
read -r port < "$root/update.port"
export RAVELOX_UPDATE_URL="http://127.0.0.1:$port/version.txt"

# ---- Helpers
start() {  # start <stderr file> [args...]: the program in the background; its pid in $started
  local errors=$1; shift
  "$program" "$@" > /dev/null 2> "$errors" &
  started=$!
  pids+=("$started")
}
window_shows() {  # window_shows <seconds>: the id of a window named "Ravelox" in $window
  local deadline=$((SECONDS + $1))
  window=""
  while [ $SECONDS -le "$deadline" ]; do
    # The largest top-level window of that name: the splash is one too while it shows.
    window=$(xwininfo -root -children 2>/dev/null | awk '/"Ravelox"/ {
      split($0, g, /\)  */); n = split(g[2], s, /[x+]/); area = s[1] * s[2]
      if (area > best) { best = area; id = $1 } } END { if (id != "") print id }')
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  return 1
}
wait_exit() {  # wait_exit <pid> <seconds>: the status in $status, or 255 when still running
  local deadline
  deadline=$(($(date +%s%N) + $2 * 1000000000))
  status=255
  while [ "$(date +%s%N)" -lt "$deadline" ]; do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return 0; fi
    sleep 0.05
  done
  return 1
}
rms_db() {  # rms_db <wav> <from s> <length s>
  sox "$1" -n trim "$2" "$3" stats 2>&1 | awk '/^RMS lev dB/ {print $4; exit}'
}
level_now() {  # level_now <wav> <seconds>: the RMS level of what the device writes in the next seconds
  # (a stopped device may stop writing, so the file's own end could be old sound; on a loaded machine
  # the file lags the clock)
  local from
  from=$(soxi -D "$1" 2>/dev/null || echo 0)
  sleep "$2"
  rms_db "$1" "$from" "$(awk -v f="$from" -v n="$(soxi -D "$1" 2>/dev/null || echo 0)" 'BEGIN { print n - f }')"
}
louder_than() { awk -v v="$1" -v t="$2" 'BEGIN { exit !(v != "" && v != "-inf" && v + 0 > t + 0) }'; }
no_sanitizer_report() { ! grep -qE "ERROR: (Address|Leak)Sanitizer|runtime error:" "$1"; }
mix_json() {  # mix_json <share URL file>: the mix JSON inside it
  python3 - "$1" <<'PY'
import base64, io, sys, zipfile
text = open(sys.argv[1]).read().strip()
payload = text.split("?rvk", 1)[1][1:]
data = base64.urlsafe_b64decode(payload + "=" * (-len(payload) % 4))
print(zipfile.ZipFile(io.BytesIO(data)).read("m.ravelox").decode())
PY
}
shot() {  # shot <window> <pnm> (a window not yet mapped gives no picture)
  xwd -silent -id "$1" 2> /dev/null | xwdtopnm > "$2" 2> /dev/null
}
band_db() {  # band_db <wav> <from s> <length s> <sinc band>: the RMS level of the band, both channels mixed
  sox "$1" -n trim "$2" "$3" remix - sinc "$4" stats 2>&1 | awk '/^RMS lev dB/ {print $4; exit}'
}
brightness() {  # brightness <wav> <seconds>: the level above 1.5 kHz less the level below 250 Hz, in dB, of what
  # the device writes in the next seconds
  local from
  from=$(soxi -D "$1" 2>/dev/null || echo 0)
  sleep "$2"
  awk -v h="$(band_db "$1" "$from" "$2" 1500)" -v l="$(band_db "$1" "$from" "$2" -250)" 'BEGIN { print h - l }'
}
click_on() {  # click_on <window> <x> <y>: a left click, then a moment for the screen to follow
  xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 1.5
}
same_picture() {  # same_picture <reference pnm> <window>: two shots a second apart, compared outside what moves
  shot "$2" "$root/walk-a.pnm"
  sleep 1
  shot "$2" "$root/walk-b.pnm"
  verdict=$(python3 "$here/compare_shots.py" "$1" "$root/walk-a.pnm" "$root/walk-b.pnm")
  test "${verdict%% *}" = same
}
matches_reference() {  # matches_reference <name> <window>: same_picture against reference/<name>.png
  local reference="$here/reference/$1.png"
  if [ "${RAVELOX_UPDATE_REFERENCES:-0}" = 1 ]; then
    shot "$2" "$root/walk-new.pnm"
    pnmtopng "$root/walk-new.pnm" > "$reference" && echo "wrote $reference"
  fi
  if [ ! -f "$reference" ]; then
    verdict="no reference $reference (RAVELOX_UPDATE_REFERENCES=1 writes it)"
    return 1
  fi
  pngtopnm "$reference" > "$root/walk-reference.pnm"
  # On a loaded machine the program may take a while to show it.
  local deadline=$((SECONDS + 10))
  until same_picture "$root/walk-reference.pnm" "$2"; do [ $SECONDS -lt "$deadline" ] || return 1; done
}
settled_shot() {  # settled_shot <window> <pnm>: a picture of the window once it has stopped changing (10 s at most)
  local deadline=$((SECONDS + 10))
  while :; do
    shot "$1" "$root/settle-a.pnm"
    sleep 1
    shot "$1" "$2"
    verdict=$(python3 "$here/compare_shots.py" "$root/settle-a.pnm" "$root/settle-a.pnm" "$2")
    [ "${verdict%% *}" = same ] && return 0
    [ $SECONDS -lt "$deadline" ] || return 1
  done
}
window_size() { xwininfo -id "$1" | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w "x" h}'; }
# Every place is taken from the skin and the dialogs' layouts (walk_geometry.py) at the window's size.
at() {  # at <what...>: "x y" in the window $window, the content at the size $content
  python3 "$here/walk_geometry.py" "$source" "$(window_size "$window")" "$content" "$@"
}
tap() { click_on "$window" $(at "$@"); }
drag_along() {  # drag_along <from x y> <to x>: a press, a drag in steps along the row and a release
  local x=$1 y=$2 to=$3 step
  # Each event on its own, a moment apart: a loaded toolkit loop still sees the pointer there first.
  xdotool mousemove --window "$window" "$x" "$y"
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  step=$(((to - x) / 8))
  for _ in 1 2 3 4 5 6 7; do x=$((x + step)); xdotool mousemove --window "$window" "$x" "$y"; sleep 0.1; done
  xdotool mousemove --window "$window" "$to" "$y"
  sleep 0.3
  xdotool mouseup 1
  sleep 1
}
lower_by() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { if (b == "-inf") b = -200; exit !(a != "" && a != "-inf" && a - b >= d) }'; }
wait_still() {  # wait_still <wav> <seconds>: until the recording stops growing (the device stopped)
  local deadline=$((SECONDS + $2)) size=-1 now
  while [ $SECONDS -le "$deadline" ]; do
    now=$(stat -c %s "$1" 2>/dev/null || echo 0)
    [ "$now" = "$size" ] && return 0
    size=$now
    sleep 0.5
  done
  return 1
}
grid_shows() {  # grid_shows <seconds>: polls until the window matches the grid's reference
  local deadline=$((SECONDS + $1))
  pngtopnm "$here/reference/first-start.png" > "$root/grid-reference.pnm"
  while [ $SECONDS -le "$deadline" ]; do
    same_picture "$root/grid-reference.pnm" "$window" && return 0
  done
  return 1
}
shows_reference() {  # shows_reference <what> <reference name>: a check of the window against the picture
  if matches_reference "$2" "$window"; then pass "$1 ($verdict)"; else fail "$1 ($verdict)"; fi
}
quit_by_close_box() {  # the window's close box, found in the title bar of a shot
  shot "$window" "$root/title.pnm"
  click_on "$window" $(python3 "$here/walk_geometry.py" "$source" closebox "$root/title.pnm")
}


# ---- First start
export RAVELOX_AUDIO=null RAVELOX_NULL_WAV="$root/first.wav"
start "$root/first.err"
first=$started
t0=$SECONDS
if window_shows 5; then pass "a window named Ravelox within 5 s"; else fail "no window named Ravelox within 5 s"; fi
reference="$here/reference/first-start.png"
if [ -n "$window" ]; then
  # The program's splash covers the grid at first; it goes after 2 s, and the pack's picture that the
  # starter mix shows as it opens goes 2 s later: then the grid shows as its reference has it.
  shown=$SECONDS
  for _ in $(seq 50); do shot "$window" "$root/shot1.pnm"; [ -s "$root/shot1.pnm" ] && break; sleep 0.1; done
  pngtopnm "$reference" > "$root/reference.pnm"
  verdict=$(python3 "$here/compare_shots.py" "$root/reference.pnm" "$root/shot1.pnm" "$root/shot1.pnm")
  check "the splash covers the grid as the window shows ($verdict)" test "${verdict%% *}" = differs
  if [ "${RAVELOX_UPDATE_REFERENCES:-0}" = 1 ]; then
    sleep 6
    shot "$window" "$root/shot1.pnm"
    pnmtopng "$root/shot1.pnm" > "$reference" && echo "wrote $reference"
  fi
  if grid_shows 15; then pass "the splashes go: the grid shows $((SECONDS - shown)) s after the window ($verdict)"
  else fail "the splashes go: the grid shows as its reference ($verdict)"; fi
fi
for _ in $(seq 100); do
  awk -v d="$(soxi -D "$RAVELOX_NULL_WAV" 2>/dev/null || echo 0)" 'BEGIN { exit !(d >= 6) }' && break
  sleep 0.1
done
level=$(rms_db "$RAVELOX_NULL_WAV" 2 4)
check "the starter mix plays: $level dBFS RMS from 2 s to 6 s" louder_than "$level" -40
# The check's preference is on by default and the check reads RAVELOX_UPDATE_URL: the server was asked once.
asked=$(wc -l < "$root/update.log")
check "the update server was asked once ($asked)" test "$asked" -eq 1

# ---- A second start hands a mix URL over
python3 - "$source/resources/genmix1_dmaj_qv_cv_zip/quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox" \
  > "$root/url.txt" <<'PY'
import base64, io, sys, zipfile
doc = open(sys.argv[1]).read().replace('{"g":[0,100,', '{"g":[0,111,', 1)
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z: z.writestr("m.ravelox", doc)
print("ravelox:///?rvk3" + base64.urlsafe_b64encode(buf.getvalue()).decode().rstrip("="))
PY
before=$(date +%s%N)
start "$root/second.err" "$(cat "$root/url.txt")"
wait_exit "$started" 2
took=$((($(date +%s%N) - before) / 1000000))
check "the second start ends with status 0 within 2 s (status $status, $took ms)" test "$status" -eq 0
sleep 1
level=$(level_now "$RAVELOX_NULL_WAV" 2)
check "the handed-over mix plays ($level dBFS)" louder_than "$level" -40

# ---- SIGTERM saves
kill -TERM "$first"
wait_exit "$first" 5
check "SIGTERM: status 0 within 5 s (status $status)" test "$status" -eq 0
check "no sanitizer report from the first instance" no_sanitizer_report "$root/first.err"
prefs="$XDG_CONFIG_HOME/ravelox/ravelox.dat"
elements=$(grep -cE '<(mru|audiodeviceoutput|audiodeviceinput|checkforupdateatstart) ' "$prefs" 2>/dev/null)
check "ravelox/ravelox.dat with its four elements ($elements)" test "$elements" = 4
check "the options file" test -f "$RAVELOX_DOCUMENTS/quorvane/ravelox/configuration/options.xml"
autosave=$(ls "$user"/*.autosave 2>/dev/null | head -1)
check "an autosave in User_Content (${autosave##*/})" test -n "$autosave"
if [ -n "$autosave" ]; then
  mix_json "$autosave" > "$root/first-autosave.json"
  check "the autosave is of the handed-over mix" grep -q '{"g":\[0,111,' "$root/first-autosave.json"
fi

# ---- Started again: the autosave opens, stopped, and is deleted; a second SIGTERM saves the same mix
export RAVELOX_NULL_WAV="$root/second.wav"
start "$root/again.err"
again=$started
window_shows 10 || fail "no window on the second start"
sleep 4
check "opening the autosave deleted it" test ! -e "$autosave"
# Stopped, the device may not run at all: then there is no sound file either.
level=$( [ -s "$RAVELOX_NULL_WAV" ] && rms_db "$RAVELOX_NULL_WAV" 1 2 || echo "no sound file,")
check "the autosave opens stopped ($level dBFS)" test "$level" = "-inf" -o "$level" = "no sound file,"
kill -TERM "$again"
wait_exit "$again" 5
check "second SIGTERM: status 0 within 5 s (status $status)" test "$status" -eq 0
check "no sanitizer report from the second run" no_sanitizer_report "$root/again.err"
autosave2=$(ls "$user"/*.autosave 2>/dev/null | head -1)
if [ -n "$autosave2" ] && [ -f "$root/first-autosave.json" ]; then
  mix_json "$autosave2" > "$root/second-autosave.json"
  check "the new autosave's mix equals the first's" \
    bash -c '[ -s "$1" ] && cmp -s "$1" "$2"' _ "$root/first-autosave.json" "$root/second-autosave.json"
else
  fail "no second autosave"
fi

# ---- Without RAVELOX_AUDIO, on a machine without a sound card, the null device still plays
rm -f "$user"/*.autosave
unset RAVELOX_AUDIO
export RAVELOX_NULL_WAV="$root/fallback.wav"
start "$root/fallback.err" "$(cat "$root/url.txt")"
fallback=$started
window_shows 10 || fail "no window without RAVELOX_AUDIO"
sleep 6
if [ -s "$RAVELOX_NULL_WAV" ]; then
  level=$(rms_db "$RAVELOX_NULL_WAV" 2 3)
  check "without RAVELOX_AUDIO the null device plays ($level dBFS)" louder_than "$level" -40
else
  echo "skipped: a sound device opened, so the null device did not play"
fi
kill -TERM "$fallback"
wait_exit "$fallback" 5
check "third SIGTERM: status 0 (status $status)" test "$status" -eq 0

# ==== Walk: the desktop clipboard, and links and files that do not open ====
# Window coordinates at the default size (the 480 x 690 content area below the title and menu bars): the
# mixer's menu and play buttons, the main menu's Mixer, Import and Export buttons, the No of a question and
# the Ok of an alert. The help text's place in the top bar only hides the pack's picture that each opened mix
# shows, and otherwise does nothing.
at_menu="40 88" at_play="153 159" at_mixer="191 106" at_import="359 312" at_export="127 410"
at_no="340 549" at_ok="146 549"
share_link() {  # share_link <tempo>: the http form of a link to the example mix at that tempo
  python3 - "$source/resources/genmix1_dmaj_qv_cv_zip/quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox" \
    "$1" <<'PY'
import base64, io, sys, zipfile
doc = open(sys.argv[1]).read().replace('{"g":[0,100,', '{"g":[0,%s,' % sys.argv[2], 1)
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z: z.writestr("m.ravelox", doc)
print("http://ravelox.quorvane.example/?rvk3" + base64.urlsafe_b64encode(buf.getvalue()).decode().rstrip("="))
PY
}

content=480x690
rm -f "$user"/*.autosave
export RAVELOX_AUDIO=null RAVELOX_NULL_WAV="$root/walk.wav"
start "$root/walk.err" "$(cat "$root/url.txt")"
walk=$started
if window_shows 10; then
  sleep 6  # past the program's splash, a window of the same name
  window_shows 1
  default_size=$(window_size "$window")
  tap draw helptext
  click_on "$window" $at_menu

  # Export, answered No: the link alone, on the desktop's clipboard
  click_on "$window" $at_export
  click_on "$window" $at_no
  for _ in $(seq 10); do
    timeout 5 xclip -o -selection clipboard > "$root/exported.txt" 2> "$root/xclip-o.err"
    grep -q '^http' "$root/exported.txt" && break
    sleep 0.5
  done
  check "Export, No: xclip -o prints the mix link ($(head -c 48 "$root/exported.txt"))" \
    grep -q '^http://ravelox.quorvane.example/?rvk3' "$root/exported.txt"
  check "the exported link holds the open mix" grep -q '{"g":\[0,111,' <(mix_json "$root/exported.txt")

  # Another program's link on the clipboard, then Import: that mix opens, and plays once Play is pressed
  share_link 122 > "$root/url122.txt"
  xclip -quiet -i -selection clipboard < "$root/url122.txt" > /dev/null 2>&1 &
  xclip_pid=$!
  pids+=("$xclip_pid")
  sleep 0.5
  click_on "$window" $at_import
  kill "$xclip_pid" 2>/dev/null
  click_on "$window" $at_mixer
  tap draw helptext
  click_on "$window" $at_play
  sleep 2
  level=$(level_now "$RAVELOX_NULL_WAV" 2)
  check "Import opens the clipboard's mix and it plays ($level dBFS)" louder_than "$level" -40
  click_on "$window" $at_menu
  click_on "$window" $at_export
  click_on "$window" $at_no
  click_on "$window" $at_mixer
  timeout 5 xclip -o -selection clipboard > "$root/exported122.txt" 2> "$root/xclip-o.err"
  check "the mix open after Import is the clipboard's (exported again)" \
    grep -q '{"g":\[0,122,' <(mix_json "$root/exported122.txt")

  # A second start with a malformed link: the alert, and the mix as it was, still playing
  settled_shot "$window" "$root/walk-before.pnm" || fail "the grid settles before the malformed link ($verdict)"
  start "$root/walk-bad.err" "ravelox://?rvk3NotAValidMixAtAll"
  wait_exit "$started" 2
  check "the second start with a malformed link ends with status 0 (status $status)" test "$status" -eq 0
  sleep 1
  if matches_reference import-failed "$window"; then pass "the Import failed alert shows ($verdict)"; else
    fail "the Import failed alert shows ($verdict)"; fi
  level=$(level_now "$RAVELOX_NULL_WAV" 2)
  check "the open mix still plays under the alert ($level dBFS)" louder_than "$level" -40
  click_on "$window" $at_ok
  # The alert takes a moment to go on a loaded machine.
  deadline=$((SECONDS + 10))
  until same_picture "$root/walk-before.pnm" "$window" || [ $SECONDS -ge "$deadline" ]; do :; done
  if [ "${verdict%% *}" = same ]; then pass "the grid is unchanged ($verdict)"; else
    fail "the grid is unchanged ($verdict)"; fi

  # A named pipe handed over is refused at once, with the open failure's alert naming it whole (the words of
  # its name are no size words); the program stays responsive
  mkfifo "$root/f w=1 h=1.ravelox"
  start "$root/walk-pipe.err" "$root/f w=1 h=1.ravelox"
  wait_exit "$started" 2
  check "the second start with a pipe ends with status 0 (status $status)" test "$status" -eq 0
  sleep 1
  if matches_reference open-failed-pipe "$window"; then pass "the Open failed alert shows ($verdict)"; else
    fail "the Open failed alert shows ($verdict)"; fi
  click_on "$window" $at_ok
  level=$(level_now "$RAVELOX_NULL_WAV" 2)
  check "the open mix plays on after the pipe ($level dBFS)" louder_than "$level" -40
else
  fail "no window for the walk"
fi
kill -TERM "$walk"
wait_exit "$walk" 5
check "walk: SIGTERM, status 0 (status $status)" test "$status" -eq 0
check "walk: no sanitizer report" no_sanitizer_report "$root/walk.err"
autosave=$(ls "$user"/*.autosave 2>/dev/null | head -1)
check "the autosave is of the imported mix, kept through both failures (${autosave##*/})" \
  grep -q '{"g":\[0,122,' <(mix_json "$autosave")

# File names holding size words open at the default size
for name in "x w=1048576 h=1048576.ravelox" "w=20000 h=20000.ravelox"; do
  rm -f "$user"/*.autosave
  share_link 133 > "$root/$name"
  start "$root/walk-name.err" "$root/$name"
  named=$started
  if window_shows 10; then
    sleep 4  # the window takes its size once it is built
    window_shows 1
    size=$(window_size "$window")
    check "\"$name\" opens at the default size ($size, default $default_size)" test "$size" = "$default_size"
  else
    fail "no window for \"$name\""
  fi
  kill -TERM "$named"
  wait_exit "$named" 5
  check "\"$name\": SIGTERM, status 0 (status $status)" test "$status" -eq 0
  autosave=$(ls "$user"/*.autosave 2>/dev/null | head -1)
  check "\"$name\": the file's mix opened (${autosave##*/})" grep -q '{"g":\[0,133,' <(mix_json "$autosave")
done

# ==== The user walk: the grid, Stop and Play, a track's level, Quick Help, Settings, a recording ====
rm -f "$user"/*.autosave
export RAVELOX_NULL_WAV="$root/user-walk.wav"
start "$root/user-walk.err"
uwalk=$started
if window_shows 10 && grid_shows 15; then
  pass "the grid shows once the splashes have gone"
  level=$(level_now "$RAVELOX_NULL_WAV" 2)
  if ! louder_than "$level" -40; then tap cell 2 0; fi
  level=$(level_now "$RAVELOX_NULL_WAV" 2)
  check "the mix plays ($level dBFS)" louder_than "$level" -40

  # A tap on a cell opens its dialog; Trigger there puts the cell on its track and closes the dialog: the
  # track of two cells alone, its strings (the cell playing in the grid's reference) give way to the
  # electric piano, far duller
  tap cell 1 0  # mute/solo mode: solo
  tap cell 1 4
  before=$(brightness "$RAVELOX_NULL_WAV" 3)
  tap cell 2 4
  shows_reference "a tap on a cell opens its dialog" content-dialog
  tap item ravelox_content triggerbutton
  pngtopnm "$here/reference/content-dialog.png" > "$root/content-dialog.pnm"
  shot "$window" "$root/after-trigger.pnm"
  verdict=$(python3 "$here/compare_shots.py" "$root/content-dialog.pnm" "$root/after-trigger.pnm" "$root/after-trigger.pnm")
  check "Trigger closes the dialog ($verdict)" test "${verdict%% *}" = differs
  sleep 2  # the cell starts at the next bar line
  after=$(brightness "$RAVELOX_NULL_WAV" 3)
  check "Trigger changes what plays: high less low $before dB before, $after dB after" \
    awk -v b="$before" -v a="$after" 'BEGIN { exit !(b - a >= 10) }'
  tap cell 1 4  # the track sounds with the others again

  # Stop fades the sound out to nothing; Play sounds again
  tap cell 2 0
  wait_still "$RAVELOX_NULL_WAV" 10 || fail "the device still writes 10 s after Stop"
  end=$(python3 "$here/walk_sound.py" end "$RAVELOX_NULL_WAV")
  check "Stop ends the sound in its fade: the last 0.25 ms peak at $end dBFS" awk -v e="$end" 'BEGIN { exit !(e == "-inf" || e + 0 < -50) }'
  tap cell 2 0
  sleep 1
  level=$(level_now "$RAVELOX_NULL_WAV" 2)
  check "Play sounds again ($level dBFS)" louder_than "$level" -40

  # With only track 2 sounding, a drag along its volume cell lowers the recording
  tap cell 1 3
  sleep 1
  loud=$(level_now "$RAVELOX_NULL_WAV" 3)
  check "only track 2 sounds ($loud dBFS)" louder_than "$loud" -50
  drag_along $(at volume 3 0.9) "$(at volume 3 0 | cut -d' ' -f1)"
  shot "$window" "$root/after-drag.pnm"
  quiet=$(level_now "$RAVELOX_NULL_WAV" 3)
  check "a drag along track 2's volume cell lowers the recording by 20 dB or more ($loud to $quiet dBFS)" \
    lower_by "$loud" "$quiet" 20
  tap cell 1 3
  tap cell 1 0

  # Settings changed: full content names and another output format
  tap draw menubutton
  tap item ravelox_menu settingsbutton
  shot "$window" "$root/settings-default.pnm"
  tap item ravelox_settings full_contentfullnamescheckbox
  settings_row=$(at item ravelox_settings audiooutputlist | awk '{print $1, $2 - 3 * 52 * 690 / 920}')
  click_on "$window" $settings_row
  shot "$window" "$root/settings-chosen.pnm"
  verdict=$(python3 "$here/compare_shots.py" "$root/settings-default.pnm" "$root/settings-chosen.pnm" "$root/settings-chosen.pnm")
  check "Settings shows the changes ($verdict)" test "${verdict%% *}" = differs
  # Each change on its own: the check box's picture, the list's chosen row
  check "full content names chosen" python3 "$here/walk_geometry.py" "$source" "$(window_size "$window")" "$content" \
    differs "$root/settings-default.pnm" "$root/settings-chosen.pnm" item ravelox_settings full_contentfullnamescheckbox
  tap item ravelox_settings okbutton
  # Opened again, as after a restart: the focus on OK
  tap item ravelox_menu settingsbutton
  shot "$window" "$root/settings-changed.pnm"
  tap item ravelox_settings okbutton
else
  fail "no grid for the user walk"
fi
quit_by_close_box
wait_exit "$uwalk" 10
check "the close box quits: status 0 (status $status)" test "$status" -eq 0
check "the user walk: no sanitizer report" no_sanitizer_report "$root/user-walk.err"

# Started again: the same settings shown, and Quick Help at the default size
start "$root/user-walk2.err"
uwalk=$started
if window_shows 10 && sleep 3 && window_shows 1; then
  tap draw menubutton
  tap item ravelox_menu settingsbutton
  # Pixel for pixel: a check box alone is less than the tolerance for another X server's text.
  shot "$window" "$root/settings-again.pnm"
  verdict=$(python3 "$here/compare_shots.py" "$root/settings-changed.pnm" "$root/settings-again.pnm" "$root/settings-again.pnm")
  changed=${verdict#* }
  check "the same settings after a restart ($verdict)" test "${changed%/*}" -eq 0
  tap item ravelox_settings okbutton
  tap item ravelox_menu helpbutton
  shows_reference "Quick Help at 480x690" quick-help-480x690
  tap helpok
  shows_reference "a click on Quick Help's OK closes it at 480x690" main-menu-480x690
else
  fail "no window after the restart"
fi
kill -TERM "$uwalk"
wait_exit "$uwalk" 5
check "the restart: SIGTERM, status 0 (status $status)" test "$status" -eq 0
check "the restart: no sanitizer report" no_sanitizer_report "$root/user-walk2.err"

# At 640x920: Quick Help, and a recording whose folder is a regular file
rm -f "$user"/*.autosave
recordings="$RAVELOX_DOCUMENTS/quorvane/ravelox/recordings"
rm -rf "$recordings"
echo "a file where the recordings' folder goes" > "$recordings"
content=640x920
start "$root/user-walk3.err" w=640 h=920
uwalk=$started
if window_shows 10 && sleep 3 && window_shows 1; then
  check "w=640 h=920 opens at that size ($(window_size "$window"))" test "$(window_size "$window")" = 648x978
  tap draw menubutton
  tap item ravelox_menu helpbutton
  shows_reference "Quick Help at 640x920" quick-help-640x920
  tap helpok
  shows_reference "a click on Quick Help's OK closes it at 640x920" main-menu-640x920
  tap item ravelox_menu previewbutton
  tap item ravelox_mixdownrecord recordbutton
  tap item messagebox okbutton
  shows_reference "a recording into a folder that is a regular file reports it" recording-failed
  tap item messagebox okbutton
else
  fail "no window at 640x920"
fi
kill -TERM "$uwalk"
wait_exit "$uwalk" 5
check "at 640x920: SIGTERM, status 0 (status $status)" test "$status" -eq 0
check "at 640x920: no sanitizer report" no_sanitizer_report "$root/user-walk3.err"
rm -f "$recordings"
# ==== End of the walk ====

# ---- Without a display
out=$(env -u DISPLAY "$program" 2>&1 >/dev/null)
status=$?
# The toolkit's version banner comes only from debug builds; it is not the program's line.
lines=$(printf '%s\n' "$out" | grep -v '^JUCE v' | grep -c .)
check "without DISPLAY: status 1 ($status)" test "$status" -eq 1
check "without DISPLAY: one line naming xvfb-run -a ($lines: $out)" \
  bash -c '[ "$1" -eq 1 ] && grep -q "xvfb-run -a" <<< "$2"' _ "$lines" "$out"

echo "$failures failed"
exit "$failures"
