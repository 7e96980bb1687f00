#!/usr/bin/env bash
# The layer check's own test: on a small tree of its own, every spelling of a forbidden include is caught and
# every allowed one passes; then the real tree passes and nothing in mixer_ui/ reaches the toolkit.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
check="$here/scripts/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failures=0

put() {  # put FILE TEXT: writes the file of the tree, TEXT read with printf %b escapes
  mkdir -p "$(dirname "$tree/$1")"
  printf '%b' "$2" >"$tree/$1"
}

# The fixture: folders in order, an adaptor header of the toolkit, a toolkit-free header, the GUI harness.
put CMakeLists.txt 'set(RAVELOX_FOLDERS dsp base ui mixer mixer_ui app)\n'
put base/QvBase.h '#pragma once\n'
put ui/Qv2dComponent_Juce.h '#pragma once\n#include <juce_gui_basics/juce_gui_basics.h>\n#include "base/QvBase.h"\n'
put ui/QvWidgetAppAdaptor.h '#pragma once\n#include "base/QvBase.h"\n'
put mixer/Mixer.h '#pragma once\n#include "ui/QvWidgetAppAdaptor.h"\n'
put mixer_ui/Screen.h '#pragma once\n#include "mixer/Mixer.h"\n#include "ui/QvWidgetAppAdaptor.h"\n'
put tests/ui/GuiHarness.h '#pragma once\n#include "ui/Qv2dComponent_Juce.h"\n'
put tests/mixer/MixerFixture.h '#pragma once\n#include "mixer/Mixer.h"\n'
put tools/Gen.h '#pragma once\n'

expect() {  # expect STATUS NAME: the check on the tree exits with STATUS
  local want=$1 name=$2 status=0
  out=$("$check" --root "$tree" 2>&1) || status=$?
  if [ "$status" != "$want" ]; then
    echo "FAIL: $name: exit $status, expected $want"
    echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

expect 0 "the fixture itself"

# caught NAME FILE TEXT: the file, alone in the fixture, fails the check and is named in its report.
caught() {
  put "$2" "$3"
  expect 1 "$1"
  case "$out" in *"$2"*) ;; *) echo "FAIL: $1: $2 not named"; failures=$((failures + 1)) ;; esac
  rm -f "$tree/$2"
}

caught "the toolkit through an adaptor header" mixer_ui/Bad.h '#include "ui/Qv2dComponent_Juce.h"\n'
caught "the toolkit through an adaptor header named from the file" mixer_ui/Relative.cpp \
  '#include "mixer_ui/Screen.h"\n#include "../ui/Qv2dComponent_Juce.h"\n'
caught "a toolkit header" mixer/Direct.cpp '#include <juce_core/juce_core.h>\n'
caught "an absolute path into our tree" mixer/Absolute.cpp "#include \"$tree/base/QvBase.h\"\n"
caught "an absolute path into another checkout of our tree" mixer/Elsewhere.cpp \
  '#include "/some/other/checkout/base/QvBase.h"\n'
caught "an absolute path above the folder" base/AbsoluteUp.cpp "#include <$tree/mixer/Mixer.h>\n"
caught "an absolute path into the toolkit" mixer/AbsoluteJuce.cpp \
  '#include "/usr/share/juce/modules/juce_core/juce_core.h"\n'
caught "#include_next" mixer/Next.h '#include_next <juce_core/juce_core.h>\n'
caught "#include_next of a folder above" base/NextUp.h '#  include_next "mixer/Mixer.h"\n'
caught "an include after a comment" mixer/Comment.cpp '/* the toolkit */ #include <juce_core/juce_core.h>\n'
caught "a comment inside the directive" mixer/Inside.cpp '# /* x */ include /* y */ "mixer_ui/Screen.h"\n'
caught "an include after a comment of several lines" mixer/Lines.cpp \
  'int a;\n/* one\n   two */ #include "mixer_ui/Screen.h"\n'
caught "a line continuation after the #" mixer/Cont.cpp '#\\\ninclude <juce_core/juce_core.h>\n'
caught "a line continuation inside the name" mixer/Cont2.cpp '#include "mixer_ui/\\\nScreen.h"\n'
caught "a .hh header" mixer/Header.hh '#include "mixer_ui/Screen.h"\n'
caught "a .ipp file" mixer/Inline.ipp '#include <juce_core/juce_core.h>\n'
caught "a .c file" base/Plain.c '#include "mixer/Mixer.h"\n'
caught "a path relative to the file" mixer/Relative.cpp '#include "../mixer_ui/Screen.h"\n'
caught "a folder above, angle brackets" base/Angle.cpp '#include <mixer/Mixer.h>\n'
caught "a library including the tests" mixer/Tests.cpp '#include "tests/ui/GuiHarness.h"\n'
caught "a library including the tools" mixer/Tools.cpp '#include "tools/Gen.h"\n'
caught "a test including a folder above its own" tests/mixer/test_up.cpp '#include "mixer_ui/Screen.h"\n'
caught "a test including the toolkit" tests/mixer/test_juce.cpp '#include <juce_core/juce_core.h>\n'
caught "a test reaching the toolkit past the harness" tests/mixer_ui/test_past.cpp \
  '#include "ui/Qv2dComponent_Juce.h"\n'
caught "a test including the tests of a folder above" tests/base/test_fixture.cpp \
  '#include "tests/mixer/MixerFixture.h"\n'
caught "a shared test header reaching the toolkit" tests/Shared.h '#include "ui/Qv2dComponent_Juce.h"\n'
caught "the tools including the tests" tools/Uses.cpp '#include "tests/mixer/MixerFixture.h"\n'

# What may be: the program and the tools on the toolkit, tests through the harness or of an adaptor folder,
# lower test headers, the tools from a test, and includes that are no directives (comments and strings).
put app/Window.cpp '#include <juce_gui_basics/juce_gui_basics.h>\n#include "ui/Qv2dComponent_Juce.h"\n#include "mixer_ui/Screen.h"\n'
put tools/Make.cpp '#include <juce_graphics/juce_graphics.h>\n#include "mixer_ui/Screen.h"\n#include "tools/Gen.h"\n'
put tests/mixer_ui/test_screen.cpp '#include "tests/ui/GuiHarness.h"\n#include "tests/mixer/MixerFixture.h"\n#include "mixer_ui/Screen.h"\n'
put tests/ui/test_component.cpp '#include <juce_gui_basics/juce_gui_basics.h>\n#include "ui/Qv2dComponent_Juce.h"\n'
put tests/mixer/test_tools.cpp '#include "tools/Gen.h"\n#include "tests/Shared.h"\n#include "tests/mixer/MixerFixture.h"\n'
put tests/Shared.h '#pragma once\n#include "base/QvBase.h"\n'
put mixer/Quiet.cpp '// #include <juce_core/juce_core.h>\n/*\n#include "mixer_ui/Screen.h"\n*/\nconst char* a = "#include <juce_core/juce_core.h>";\nconst char* b = R"x(\n#include "mixer_ui/Screen.h"\n)x";\nint c = 1'"'"'000;\n#include "base/QvBase.h"\n'
put mixer/Local.cpp '#include "Mixer.h"\n#include <vector>\n#include "/usr/include/stdio.h"\n'
expect 0 "the allowed spellings"

# --juce-reach lists what reaches the toolkit by any path.
put mixer_ui/Bad.h '#include "ui/Qv2dComponent_Juce.h"\n'
status=0
out=$("$check" --root "$tree" --juce-reach mixer_ui 2>&1) || status=$?
[ "$status" = 1 ] && [ "$out" = "mixer_ui/Bad.h" ] || { echo "FAIL: --juce-reach: $out"; failures=$((failures + 1)); }

# The real tree: clean, and mixer_ui free of the toolkit.
"$check" >/dev/null || { "$check"; echo "FAIL: the tree breaks its layers"; failures=$((failures + 1)); }
"$check" --juce-reach mixer_ui || { echo "FAIL: mixer_ui reaches the toolkit"; failures=$((failures + 1)); }

if [ "$failures" -gt 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "check-layers: every case as expected"
