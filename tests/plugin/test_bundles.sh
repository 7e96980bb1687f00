#!/usr/bin/env bash
# The built bundles as the system's LV2 tools and the dynamic linker see them, and as cmake --install lays
# them out: the LV2 bundle lists its URI and describes an instrument with two audio outputs and a MIDI input,
# each library exports only its format's entry points, and the install puts both below lib/.
# Arguments: the build tree and the LV2 URI.
set -euo pipefail
build=$(cd "$1" && pwd)
uri=$2
bundles=$build/plugin/bundles
vst3_lib=$bundles/vst3/ravelox.vst3/Contents/x86_64-linux/ravelox.so
lv2_lib=$bundles/lv2/ravelox.lv2/ravelox.so
fail() { echo "FAIL: $*" >&2; exit 1; }

# The system LV2 folder holds the core bundles that name the plug-in classes ("Instrument Plugin").
export LV2_PATH=$bundles/lv2:/usr/lib/lv2
lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri" 2>/dev/null)
grep -qE '^\s*Class:\s+Instrument Plugin$' <<<"$info" || fail "lv2info gives no instrument: $(grep Class: <<<"$info" | head -1)"
# lv2info gives each port's types; the events an atom port takes are in the bundle's description.
python3 - "$info" "$bundles/lv2/ravelox.lv2/dsp.ttl" <<'PY' || fail "the ports are not two audio outputs and a MIDI input"
import re, sys
ports = re.split(r'\n\s*Port \d+:\n', sys.argv[1])[1:]
def has(p, *words): return all(w in p for w in words)
audio_out = sum(has(p, 'lv2core#AudioPort', 'lv2core#OutputPort') for p in ports)
atom_in = [re.search(r'Symbol:\s+(\S+)', p).group(1) for p in ports if has(p, 'atom#AtomPort', 'lv2core#InputPort')]
ttl_ports = re.split(r'\]\s*,\s*\[', open(sys.argv[2]).read())
midi_in = sum(1 for sym in atom_in for t in ttl_ports
              if f'lv2:symbol "{sym}"' in t and 'midi:MidiEvent' in t and 'lv2:InputPort' in t)
print(f"audio outputs {audio_out}, MIDI inputs {midi_in}")
sys.exit(0 if audio_out == 2 and midi_in == 1 else 1)
PY

exports() { nm -D --defined-only "$1" | awk '{print $3}' | sort | tr '\n' ' '; }
[ "$(exports "$vst3_lib")" = "GetPluginFactory ModuleEntry ModuleExit " ] || fail "VST3 exports: $(exports "$vst3_lib")"
[ "$(exports "$lv2_lib")" = "lv2_descriptor lv2ui_descriptor " ] || fail "LV2 exports: $(exports "$lv2_lib")"

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --component plugin >/dev/null
for f in lib/vst3/ravelox.vst3/Contents/x86_64-linux/ravelox.so lib/lv2/ravelox.lv2/ravelox.so \
         lib/lv2/ravelox.lv2/manifest.ttl lib/lv2/ravelox.lv2/dsp.ttl; do
  [ -f "$prefix/$f" ] || fail "the install has no $f"
done
LV2_PATH=$prefix/lib/lv2:/usr/lib/lv2 lv2ls | grep -qxF "$uri" || fail "the installed bundle does not list $uri"
echo "bundles ok"
