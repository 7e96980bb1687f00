#!/usr/bin/env bash
# The built bundles as the system's LV2 tools and the dynamic linker see them, and as cmake --install lays
# them out: the LV2 bundle lists its URI and describes an instrument with two audio outputs and a MIDI input
# and no mailbox of its maker, each library exports only its format's entry points, and the install puts
# both below lib/, each with the announcement library beside the plug-in's, where its sharing finds it.
# Arguments: the build tree, the LV2 URI, and the sanitizer runtime the build's libraries need in a program
# built without it (empty for a build without sanitizers).
set -euo pipefail
build=$(cd "$1" && pwd)
uri=$2
runtime=${3:-}
bundles=$build/plugin/bundles
vst3_lib=$bundles/vst3/ravelox.vst3/Contents/x86_64-linux/ravelox.so
lv2_lib=$bundles/lv2/ravelox.lv2/ravelox.so
fail() { echo "FAIL: $*" >&2; exit 1; }

# The system LV2 folder holds the core bundles that name the plug-in classes ("Instrument Plugin").
export LV2_PATH=$bundles/lv2:/usr/lib/lv2
lv2ls | grep -qxF "$uri" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri" 2>/dev/null)
grep -qE '^\s*Class:\s+Instrument Plugin$' <<<"$info" || fail "lv2info gives no instrument: $(grep Class: <<<"$info" | head -1)"
! grep -qiE 'mail|mbox' <<<"$info" || fail "lv2info shows a mailbox: $(grep -iE 'mail|mbox' <<<"$info")"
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

# The sharing of an installed bundle, with nothing pointing it elsewhere, opens the announcement library
# beside the plug-in's own library and binds its four functions there.
unset RAVELOX_LIB_DIR
for folder in lib/vst3/ravelox.vst3/Contents/x86_64-linux lib/lv2/ravelox.lv2; do
  LD_PRELOAD=$runtime ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 python3 - "$prefix/$folder" <<'PY' ||
import ctypes, os, sys
path = os.path.join(sys.argv[1], "libqvannounce.so")
if not os.path.isfile(path): sys.exit(f"no {path}")
library = ctypes.CDLL(path, mode=os.RTLD_NOW | os.RTLD_LOCAL)
missing = [f for f in ("qvlibbonjour_init", "qvlibbonjour_deinit", "qvlibbonjour_ReportWebserver",
                       "qvlibbonjour_GetServerIpAddress") if not hasattr(library, f)]
if missing: sys.exit(f"{path} lacks {' '.join(missing)}")
PY
    fail "the installed bundle in $folder has no usable announcement library beside it"
done
echo "bundles ok"
