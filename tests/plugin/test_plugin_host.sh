#!/usr/bin/env bash
# ravelox-plugin-host renders 10 s of the starter mix at 48000 Hz in 1500-frame blocks with the transport
# starting at 1 s; sox reads the file: 48000 Hz, silence before 1 s, sound after. In a fresh HOME and
# Documents folder, the update check pointed at a loopback port nobody listens on.
set -euo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/config RAVELOX_DOCUMENTS=$work/documents
export RAVELOX_UPDATE_URL=http://127.0.0.1:9/ravelox_version.txt
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$RAVELOX_DOCUMENTS"
fail() { echo "FAIL: $*" >&2; exit 1; }

for format in vst3 lv2; do
  wav=$work/$format.wav
  "$program" --format "$format" --rate 48000 --block 1500 --seconds 10 --play 1 --out "$wav" \
    --chunk-out "$work/$format.chunk"
  [ "$(sox --i -r "$wav")" = 48000 ] || fail "$format: sox reads $(sox --i -r "$wav") Hz"
  [ "$(sox --i -c "$wav")" = 2 ] || fail "$format: $(sox --i -c "$wav") channels"
  before=$(sox "$wav" -n trim 0 0.99 stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
  after=$(sox "$wav" -n trim 1 stat 2>&1 | awk '/RMS +amplitude/ {print $3}')
  echo "$format: before 1 s maximum $before, after RMS $after"
  python3 -c "import sys; sys.exit(0 if float('$before') == 0 else 1)" || fail "$format: sound before 1 s ($before)"
  python3 -c "import sys; sys.exit(0 if float('$after') > 0.001 else 1)" || fail "$format: silent after 1 s ($after)"
  grep -q 'rvstate' "$work/$format.chunk" || fail "$format: the chunk kept holds no mixer state"
done
echo "render ok"
