#!/usr/bin/env bash
# The built LV2 bundle in jalv, the reference LV2 host, on a JACK server with the dummy driver: jalv restores a
# saved state that names the starter mix, the JACK transport rolls and stops, jack_capture records the
# plug-in's two outputs and sox measures them: sound after the transport starts (RMS above -45 dBFS),
# silence after it stops. jalv sends the transport's position only when it changes, so the blocks between
# carry none. Then ten start-and-quit cycles of jalv, each ending with status 0.
# Arguments: the folder of the built bundles, the LV2 URI, and the sanitizer runtime the bundle needs in a
# host that was not built with it (empty for a build without sanitizers).
set -euo pipefail
bundles=$(cd "$1" && pwd)
uri=$2
runtime=${3:-}
fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in jackd jalv jack_transport jack_capture jack_lsp sox python3; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh installs it)"
done
[ -z "$runtime" ] || [ -f "$runtime" ] || fail "no sanitizer runtime at $runtime"

work=$(mktemp -d)
jackd_pid=""
jalv_pid=""
capture_pid=""
stop_all() {
  for pid in "$capture_pid" "$jalv_pid" "$jackd_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
}
trap '{ exec 7>&-; } 2>/dev/null; stop_all' EXIT

# A server of the test's own, which no client may start in its place.
export JACK_DEFAULT_SERVER=ravelox_test_$$ JACK_NO_START_SERVER=1
export HOME=$work/home XDG_CONFIG_HOME=$work/config RAVELOX_DOCUMENTS=$work/documents
export RAVELOX_UPDATE_URL=http://127.0.0.1:9/ravelox_version.txt
unset RAVELOX_LIB_DIR
export LV2_PATH=$bundles/lv2
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$RAVELOX_DOCUMENTS" "$work/state"

# Bounded waits, in tenths of a second.
wait_for() {  # wait_for TENTHS COMMAND...: 0 once the command succeeds
  local n=$1; shift
  for ((i = 0; i < n; ++i)); do "$@" && return 0; sleep 0.1; done
  return 1
}
wait_bounded() {  # wait_bounded PID SECONDS: the child's status, 137 when it had to be killed
  local pid=$1 status=0
  ( sleep "$2"; kill -9 "$pid" ) > /dev/null 2>&1 &
  local watchdog=$!
  wait "$pid" || status=$?
  kill "$watchdog" 2>/dev/null || true
  wait "$watchdog" 2>/dev/null || true
  return $status
}
client_ready() { jack_lsp 2>/dev/null | grep -qx "$1:audio_out_2"; }

jackd -n "$JACK_DEFAULT_SERVER" --no-realtime -d dummy -r 48000 -p 1024 > "$work/jackd.log" 2>&1 &
jackd_pid=$!
wait_for 200 jack_lsp >/dev/null 2>&1 || fail "the JACK server did not start: $(tail -3 "$work/jackd.log")"

# The plug-in's state as jalv saves it: a preset whose state string is the toolkit's base64 of the chunk.
python3 - "$uri" "$work/state" <<'PY'
import os, sys
uri, folder = sys.argv[1], sys.argv[2]
chunk = (b'<ravelox_plugin version="1"  SampleRate="48000"><rvstate mode="0" '
         b'path="quorvane/ravelox/paks/QV_GenMix1_DMaj/Example-GenMix1-A.ravelox" '
         b'pack="quorvane/ravelox/paks/QV_GenMix1_DMaj"/></ravelox_plugin>\0')
# The toolkit's encoding: the byte count, a dot, then six bits at a time from the lowest bit up.
table = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(chunk, 'little')
encoded = f"{len(chunk)}." + "".join(table[(bits >> (6 * i)) & 63] for i in range((len(chunk) * 8 + 5) // 6))
prefixes = ('@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n'
            '@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n')
with open(os.path.join(folder, 'manifest.ttl'), 'w') as f:
    f.write(prefixes + f'<state.ttl>\n\ta pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n\trdfs:seeAlso <state.ttl> .\n')
with open(os.path.join(folder, 'state.ttl'), 'w') as f:
    f.write(prefixes + f'<>\n\ta pset:Preset ;\n\tlv2:appliesTo <{uri}> ;\n\tstate:state [\n'
            f'\t\t<{uri}:StateString> "{encoded}"\n\t] .\n')
PY

# jalv on the state, its standard input held open on descriptor 7 until it is to quit. The bundle's sanitizer
# runtime comes first in jalv, which was built without it; jalv's own leaks are not the plug-in's.
start_jalv() {  # start_jalv NAME LOG
  rm -f "$work/in.fifo"
  mkfifo "$work/in.fifo"
  LD_PRELOAD=${runtime} ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    jalv -l "$work/state" -n "$1" -x < "$work/in.fifo" > "$2" 2>&1 &
  jalv_pid=$!
  exec 7> "$work/in.fifo"
  wait_for 600 client_ready "$1" || fail "jalv did not come up as $1: $(tail -5 "$2")"
}
quit_jalv() {  # quit_jalv LOG: its status once its input ends
  exec 7>&-
  local status=0
  wait_bounded "$jalv_pid" 30 || status=$?
  jalv_pid=""
  [ "$status" -ne 137 ] || fail "jalv did not end within 30 s of its input ending: $(tail -5 "$1")"
  return $status
}
transport() { echo "$1" | jack_transport > /dev/null 2>&1 || fail "jack_transport $1 failed"; }

# ---- sound while the transport rolls, silence once it stops
start_jalv ravelox "$work/jalv.log"
transport stop
wav=$work/capture.wav
jack_capture --daemon -d 14 -p 'ravelox:audio_out*' "$wav" > "$work/capture.log" 2>&1 &
capture_pid=$!
wait_for 100 test -s "$wav" || fail "jack_capture records nothing: $(tail -3 "$work/capture.log")"
# Times in the recording, from its start: rolling 2 s to 9 s, then stopped.
sleep 2
transport play
sleep 7
transport stop
status=0
wait_bounded "$capture_pid" 30 || status=$?
capture_pid=""
[ "$status" -eq 0 ] || fail "jack_capture ended with status $status: $(tail -3 "$work/capture.log")"
quit_jalv "$work/jalv.log" || fail "jalv ended with status $?: $(tail -5 "$work/jalv.log")"
[ "$(sox --i -c "$wav" 2>/dev/null)" = 2 ] || fail "the recording has $(sox --i -c "$wav" 2>/dev/null) channels"

rms_db() {  # rms_db FROM LENGTH: the recording's RMS over that part, in dBFS
  sox -V1 "$wav" -n trim "$1" "$2" stat 2>&1 | awk '/RMS +amplitude/ {v = $3} END {
    if (v == "") exit 1; if (v <= 0) print -200; else printf "%.1f\n", 20 * log(v) / log(10) }'
}
rolling=$(rms_db 5 3.5) || fail "sox cannot read $wav"
stopped=$(rms_db 11.5 2) || fail "sox cannot read $wav"
echo "rolling (5 s to 8.5 s): $rolling dBFS; stopped (11.5 s to 13.5 s): $stopped dBFS"
python3 -c "import sys; sys.exit(0 if $rolling > -45 else 1)" || fail "silent while the transport rolls ($rolling dBFS)"
python3 -c "import sys; sys.exit(0 if $stopped < -70 else 1)" || fail "sound after the transport stopped ($stopped dBFS)"

# ---- ten start-and-quit cycles
for cycle in $(seq 10); do
  start_jalv "ravelox_$cycle" "$work/cycle.log"
  status=0
  quit_jalv "$work/cycle.log" || status=$?
  [ "$status" -eq 0 ] || fail "cycle $cycle: jalv ended with status $status: $(tail -5 "$work/cycle.log")"
done
echo "jalv host ok: 10 cycles"
