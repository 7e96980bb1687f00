#include "piece/PieceParameterTable.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/QvString.h"
#include "piece/OmbrileFile.h"

namespace {

std::atomic<PieceApplyCallback> voiceHandler{nullptr};
std::atomic<PieceApplyCallback> pieceHandler{nullptr};
std::atomic<PieceApplyCallback> ruleHandler{nullptr};
std::atomic<PieceApplyCallback> changeHookHandler{nullptr};

// The rows point at these forwarders rather than at the setters, which live in the runtime layer above; a change
// made before that layer installs its handlers (or in a program without one) goes nowhere.
void forward(const std::atomic<PieceApplyCallback>& handler, ObRuntimeClass* runtime,
             Ombrile_File_ParameterInstance* value) {
    PieceApplyCallback fn = handler.load(std::memory_order_acquire);
    if (fn) fn(runtime, value);
}
void applyVoiceSetter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    forward(voiceHandler, runtime, value);
}
void applyPieceSetter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    forward(pieceHandler, runtime, value);
}
void applyRuleSetter(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    forward(ruleHandler, runtime, value);
}
void applyChangeHook(ObRuntimeClass* runtime, Ombrile_File_ParameterInstance* value) {
    forward(changeHookHandler, runtime, value);
}

}  // namespace

// The parameter rows in table order: type, id, name, default, kind, first/minimum, last/maximum, apply,
// short name, applier.
const PieceParameterDefinition pieceParameterTable[kPieceParameterCount + 1] = {
    {1, 3, "Title", "?", 1, 0, 0, nullptr, nullptr, PieceApplier::None},
    {1, 4, "Author", "?", 1, 0, 0, nullptr, nullptr, PieceApplier::None},
    {1, 90, "Midi File Recordable ?", "Yes", 5, 1, 2, nullptr, nullptr, PieceApplier::None},
    {1, 91, "Midi File Recording Rights Relinquished ?", "No", 5, 1, 2, nullptr, nullptr, PieceApplier::None},
    {1, 308, "Midi Output Device", "?", 1, 0, 0, nullptr, nullptr, PieceApplier::None},
    {1, 309, "Midi Input Device", "?", 1, 0, 0, nullptr, nullptr, PieceApplier::None},
    {1, 310, "Midi Sync?", "No", 1, 0, 0, nullptr, nullptr, PieceApplier::None},
    {1, 329, "Wembric?", "Yes", 1, 0, 0, nullptr, nullptr, PieceApplier::None},
    {1, 311, "Notes", "?", 18, 0, 0, nullptr, nullptr, PieceApplier::None},
    {1, 323, "Listen?", "No", 5, 1, 2, nullptr, nullptr, PieceApplier::None},
    {2, 6, "Value", ".0379 .127 .127 .0879 .0379 .025 .012 .012 .012 .012 .006 .003 0", 9, 0, 0, applyRuleSetter,
     nullptr, PieceApplier::Rule},
    {3, 5, "Value", ".0469 0 0 .079 .1099 .127 .079 .079 .079 .0149 .012 0 0", 9, 0, 0, applyRuleSetter, nullptr,
     PieceApplier::Rule},
    {4, 8, "Value", "0 0 .127 .063 .063 .0309 .0309 0 0", 9, 0, 0, applyRuleSetter, nullptr, PieceApplier::Rule},
    {5, 7, "Value", ".127 0 .063 0 .127 .063 0 .127 0 .063 0 .063", 9, 0, 0, applyRuleSetter, nullptr,
     PieceApplier::Rule},
    {6, 10, "Tempo", "40", 2, 1, 400, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 11, "Tempo Range", "40", 2, 0, 400, applyPieceSetter, "Range", PieceApplier::Piece},
    {6, 12, "Drum Set", "0", 2, 0, 127, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {6, 14, "Meter", "4:4", 5, 222, 241, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 15, "Piece Length", "300", 2, 1, 32000, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 16, "Piece Length Range", "0", 2, 0, 32000, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 17, "Piece Gap", "0", 2, 0, 10, applyPieceSetter, "Piece Rest", PieceApplier::Piece},
    {6, 18, "Piece Gap Range", "0", 2, 0, 20, applyPieceSetter, "Piece Rest Range", PieceApplier::Piece},
    {6, 291, "Piece Auto Restart", "Yes", 5, 1, 2, applyPieceSetter, "Auto Restart?", PieceApplier::Piece},
    {6, 19, "Piece Roots", "Ab A Bb B C Db D Eb E F Gb G", 7, 242, 259, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 25, "Next Note Rules", "?", 13, 0, 0, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 26, "Harmony Rules", "?", 11, 0, 0, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 27, "Scale Rules", "?", 12, 0, 0, applyPieceSetter, nullptr, PieceApplier::Piece},
    {6, 71, "Tempo Envelope Range", "25", 2, 0, 400, applyPieceSetter, "Envelope Range", PieceApplier::Piece},
    {6, 72, "Tempo Envelope", "0-100%=0", 10, 0, 0, applyPieceSetter, "Envelope", PieceApplier::Piece},
    {6, 73, "Tempo Change", "No", 5, 1, 2, applyPieceSetter, "Change?", PieceApplier::Piece},
    {6, 312, "Script_Start", "", 20, 0, 0, applyChangeHook, "Start", PieceApplier::ChangeHook},
    {6, 314, "Script_Bar", "", 20, 0, 0, applyChangeHook, "Bar", PieceApplier::ChangeHook},
    {6, 315, "Script_MidiIn_CC", "", 20, 0, 0, applyChangeHook, "MIDI In CC", PieceApplier::ChangeHook},
    {6, 318, "Script_MidiIn_Note", "", 20, 0, 0, applyChangeHook, "MIDI In Note", PieceApplier::ChangeHook},
    {6, 320, "Script_Stop", "", 20, 0, 0, applyChangeHook, "Stop", PieceApplier::ChangeHook},
    {7, 296, "Use Patch?", "Yes", 5, 1, 2, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 49, "MIDI Channel", "0", 2, 0, 16, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 33, "Ambient Units", "Seconds (thousandths of a)", 5, 3, 5, applyVoiceSetter, "Units", PieceApplier::Voice},
    {7, 34, "Ambient Gap Min", "2000", 2, 0, 32000, applyVoiceSetter, "Gap Minimum", PieceApplier::Voice},
    {7, 35, "Ambient Gap Range", "6000", 2, 0, 32000, applyVoiceSetter, "Gap Range", PieceApplier::Voice},
    {7, 36, "Ambient Duration", "2000", 2, 0, 32000, applyVoiceSetter, "Duration", PieceApplier::Voice},
    {7, 37, "Ambient Duration Range", "6000", 2, 0, 32000, applyVoiceSetter, "Duration Range", PieceApplier::Voice},
    {7, 38, "Repeat Bars Percent", "70", 2, 0, 100, applyVoiceSetter, "Percent", PieceApplier::Voice},
    {7, 39, "Repeat Bar History Range", "2", 2, 0, 100, applyVoiceSetter, "History Range", PieceApplier::Voice},
    {7, 40, "Chorus (93)", "-1", 2, -1, 127, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 41, "Follow Named Voice", "?", 15, 0, 0, applyVoiceSetter, "Follow Voice", PieceApplier::Voice},
    {7, 42, "Follow Shift/Interval", "0", 2, -60, 60, applyVoiceSetter, "Shift/Interval", PieceApplier::Voice},
    {7, 43, "Pitch", "33", 4, 0, 127, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 44, "Pitch Range", "24", 2, 11, 127, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 46, "Harmonize?", "Yes", 5, 1, 2, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 47, "Harmony Duration", "16000", 2, -1, 32000, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 48, "Patch", "098-FX 2 (soundtrack)", 6, 32, 220, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 50, "Mute", "No", 5, 1, 2, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 51, "Patterns", "<100 B 240 0>", 19, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 52, "Patterns Use Percent", "100", 2, 0, 100, applyVoiceSetter, "Use Percent", PieceApplier::Voice},
    {7, 53, "Phrase Length", "4", 2, 1, 256, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 54, "Phrase Length Range", "12", 2, 0, 256, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 55, "Portamento (65)", "-1", 2, -1, 127, applyVoiceSetter, "Portamento (84)", PieceApplier::Voice},
    {7, 56, "Phrase Gaps", "1", 2, 0, 256, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 57, "Phrase Gaps Range", "5", 2, 0, 256, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 58, "Reverb (91)", "-1", 2, -1, 127, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 59, "Pan (10)", "0-100%=64", 10, 0, 0, applyVoiceSetter, "Envelope", PieceApplier::Voice},
    {7, 60, "MIDI Channel Sharing", "No", 5, 1, 2, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 61, "Next Note Rules", "?", 13, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 62, "Harmony Rules", "?", 11, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 63, "Rhythm Rules", "?", 14, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 64, "Scale Rules", "?", 12, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 65, "Velocity", "0-100%=64", 10, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 66, "Velocity Range", "0-100%=30", 10, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 67, "Velocity Change", "0-100%=20", 10, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 68, "Velocity Change Range", "0-100%=20", 10, 0, 0, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 69, "Voice Type", "Rhythmic", 16, 6, 11, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 70, "Volume", "0-100%=127", 10, 0, 0, applyVoiceSetter, "Envelope", PieceApplier::Voice},
    {7, 80, "Mutation factor", "0", 3, 0, 1000, applyVoiceSetter, "Mutation Factor", PieceApplier::Voice},
    {7, 81, "Mutate No. Bars", "0", 2, 0, 100, applyVoiceSetter, "Bars Between", PieceApplier::Voice},
    {7, 82, "Mutate No. Bars Range", "0", 2, 0, 100, applyVoiceSetter, "Bars Range", PieceApplier::Voice},
    {7, 83, "Patch Change Bars", "0", 2, 0, 100, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 84, "Patch Change Bars Range", "0", 2, 0, 100, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 85, "Modulation (1)", "-1", 2, -1, 127, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 86, "Damper/Hold (64)", "-1", 2, -1, 127, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 87, "Sostenuto (66)", "-1", 2, -1, 127, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 88, "Expression (11)", "-1", 2, -1, 127, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 89, "Soft (67)", "-1", 2, -1, 127, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 97, "Meter", "?", 5, 221, 241, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 98, "Follow Shift/Interval Range", "0", 2, -60, 60, applyVoiceSetter, "S/I Range", PieceApplier::Voice},
    {7, 99, "Follow Delay Unit", "Seconds (thousandths of a)", 5, 12, 14, applyVoiceSetter, "Units",
     PieceApplier::Voice},
    {7, 100, "Follow Delay", "0", 2, 0, 32000, applyVoiceSetter, "Delay", PieceApplier::Voice},
    {7, 101, "Follow Strategy", "Chordal Harmony", 5, 15, 17, applyVoiceSetter, "Strategy", PieceApplier::Voice},
    {7, 102, "Follow Percent", "100", 2, 0, 100, applyVoiceSetter, "Percent", PieceApplier::Voice},
    {7, 103, "Follow Delay Range", "0", 2, 0, 32000, applyVoiceSetter, "Delay Range", PieceApplier::Voice},
    {7, 104, "Mutation of Rhythm", "Yes", 5, 1, 2, applyVoiceSetter, "Mutate Rhythm?", PieceApplier::Voice},
    {7, 109, "Damper Release", "No", 5, 1, 2, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 135, "Repeat For Bars", "1", 2, 1, 100, applyVoiceSetter, "Bars", PieceApplier::Voice},
    {7, 136, "Repeat For Bars Range", "0", 2, 0, 100, applyVoiceSetter, "Bars Range", PieceApplier::Voice},
    {7, 137, "Repeat Bar History", "1", 2, 1, 100, applyVoiceSetter, "History", PieceApplier::Voice},
    {7, 138, "Repeat Specific Voice", "?", 15, 0, 0, applyVoiceSetter, "Voice", PieceApplier::Voice},
    {7, 139, "Phrase Note Rest %", "0", 2, 0, 100, applyVoiceSetter, "Note Rest %", PieceApplier::Voice},
    {7, 140, "Pitch Bend Offset", "0", 2, -8192, 8191, applyVoiceSetter, "Pitch Bend Offset", PieceApplier::Voice},
    {7, 141, "Micro Modulation Pulse", "0", 2, 0, 10000, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 142, "Micro Modulation Pulse Range", "0", 2, 0, 10000, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 143, "Micro Modulation Range", "0", 2, 0, 127, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 144, "Micro Modulation Update", "0", 2, 0, 10000, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 145, "Micro Modulation Update Range", "0", 2, 0, 10000, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 146, "Micro Note Delay Change", "0", 2, 0, 1000, applyVoiceSetter, "Delay Change", PieceApplier::Voice},
    {7, 147, "Micro Note Delay Offset", "0", 2, -1000, 1000, applyVoiceSetter, "Delay Offset", PieceApplier::Voice},
    {7, 148, "Micro Note Delay Range", "0", 2, 0, 1000, applyVoiceSetter, "Delay Range", PieceApplier::Voice},
    {7, 149, "Micro Pitch Change", "0", 2, 0, 1000, applyVoiceSetter, "Pitch Change", PieceApplier::Voice},
    {7, 150, "Micro Pitch Range", "0", 2, 0, 8191, applyVoiceSetter, "Pitch Range", PieceApplier::Voice},
    {7, 151, "Micro Pitch Update", "0", 2, 0, 10000, applyVoiceSetter, "Pitch Update", PieceApplier::Voice},
    {7, 152, "Micro Pitch Update Range", "0", 2, 0, 10000, applyVoiceSetter, "Update Range", PieceApplier::Voice},
    {7, 153, "Micro Volume Change", "0", 2, 0, 127, applyVoiceSetter, "Change", PieceApplier::Voice},
    {7, 154, "Micro Volume Range", "0", 2, 0, 127, applyVoiceSetter, "Range", PieceApplier::Voice},
    {7, 155, "Micro Volume Update", "0", 2, 0, 1000, applyVoiceSetter, "Update", PieceApplier::Voice},
    {7, 156, "Micro Volume Update Range", "0", 2, 0, 10000, applyVoiceSetter, "Update Range", PieceApplier::Voice},
    {7, 157, "Pitch Bend Sensitivity", "2", 2, 0, 24, applyVoiceSetter, "Bend Sensitivity", PieceApplier::Voice},
    {7, 163, "Brightness (74)", "64", 2, -1, 127, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 165, "Harmonic Content (71)", "-1", 2, -1, 127, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 184, "User Controller 1 Midi Command", "11", 8, 0, 0, applyVoiceSetter, "MIDI CC", PieceApplier::Voice},
    {7, 185, "User Controller 1 Mode", "-1 - Off", 5, 18, 23, applyVoiceSetter, "Mode", PieceApplier::Voice},
    {7, 186, "User Controller 1 Minimum", "0", 2, 0, 127, applyVoiceSetter, "Minimum", PieceApplier::Voice},
    {7, 187, "User Controller 1 Range", "127", 2, 0, 127, applyVoiceSetter, "Range", PieceApplier::Voice},
    {7, 188, "User Controller 1 Change", "1", 2, 0, 127, applyVoiceSetter, "Change", PieceApplier::Voice},
    {7, 189, "User Controller 1 Change Range", "0", 2, 0, 127, applyVoiceSetter, "Change Range", PieceApplier::Voice},
    {7, 190, "User Controller 1 Update", "0", 2, 0, 10000, applyVoiceSetter, "Update", PieceApplier::Voice},
    {7, 191, "User Controller 1 Update Range", "0", 2, 0, 10000, applyVoiceSetter, "Update Range", PieceApplier::Voice},
    {7, 304, "User Controller 1 Update Unit", "Seconds (thousandths of a)", 5, 30, 31, applyVoiceSetter, "Update Units",
     PieceApplier::Voice},
    {7, 306, "User Controller 1 Phase Shift", "0", 2, 0, 100, applyVoiceSetter, "Phase Shift%", PieceApplier::Voice},
    {7, 307, "User Controller 2 Phase Shift", "0", 2, 0, 100, applyVoiceSetter, "Phase Shift%", PieceApplier::Voice},
    {7, 192, "Chord Depth", "1", 2, 1, 32, applyVoiceSetter, "Depth", PieceApplier::Voice},
    {7, 193, "Chord Pitch Offset", "0", 2, -60, 60, applyVoiceSetter, "Pitch Offset", PieceApplier::Voice},
    {7, 194, "Chord Delay", "0", 2, 0, 32000, applyVoiceSetter, "Delay", PieceApplier::Voice},
    {7, 195, "Chord Depth Percent", "100", 2, 0, 100, applyVoiceSetter, "Depth %", PieceApplier::Voice},
    {7, 197, "Chord Delay Unit", "Beats (60ths of a)", 5, 24, 26, applyVoiceSetter, "Delay Unit", PieceApplier::Voice},
    {7, 198, "Chord Velocity Factor", "0", 2, -100, 100, applyVoiceSetter, "Velocity Factor", PieceApplier::Voice},
    {7, 199, "Chord Delay Range", "0", 2, 0, 32000, applyVoiceSetter, "Delay Range", PieceApplier::Voice},
    {7, 200, "Chord Depth Range", "0", 2, 0, 32, applyVoiceSetter, "Depth Range", PieceApplier::Voice},
    {7, 201, "Chord Strategy", "Chordal Harmony", 5, 27, 29, applyVoiceSetter, "Strategy", PieceApplier::Voice},
    {7, 202, "Chord Shift/Interval", "0", 2, -60, 60, applyVoiceSetter, "Shift/Interval", PieceApplier::Voice},
    {7, 203, "Chord Shift/Interval Range", "0", 2, -60, 60, applyVoiceSetter, "S/I Range", PieceApplier::Voice},
    {7, 204, "User Controller 2 Midi Command", "11", 8, 0, 0, applyVoiceSetter, "MIDI CC", PieceApplier::Voice},
    {7, 205, "User Controller 2 Mode", "-1 - Off", 5, 18, 23, applyVoiceSetter, "Mode", PieceApplier::Voice},
    {7, 206, "User Controller 2 Minimum", "0", 2, 0, 127, applyVoiceSetter, "Minimum", PieceApplier::Voice},
    {7, 207, "User Controller 2 Range", "127", 2, 0, 127, applyVoiceSetter, "Range", PieceApplier::Voice},
    {7, 208, "User Controller 2 Change", "1", 2, 0, 127, applyVoiceSetter, "Change", PieceApplier::Voice},
    {7, 209, "User Controller 2 Change Range", "0", 2, 0, 127, applyVoiceSetter, "Change Range", PieceApplier::Voice},
    {7, 210, "User Controller 2 Update", "0", 2, 0, 10000, applyVoiceSetter, "Update", PieceApplier::Voice},
    {7, 211, "User Controller 2 Update Range", "0", 2, 0, 10000, applyVoiceSetter, "Update Range", PieceApplier::Voice},
    {7, 305, "User Controller 2 Update Unit", "Seconds (thousandths of a)", 5, 30, 31, applyVoiceSetter, "Update Units",
     PieceApplier::Voice},
    {7, 212, "User Controller 1 Beat Cycle Length", "0", 2, 0, 32000, applyVoiceSetter, "Beat Cycle Length",
     PieceApplier::Voice},
    {7, 213, "User Controller 2 Beat Cycle Length", "0", 2, 0, 32000, applyVoiceSetter, "Beat Cycle Length",
     PieceApplier::Voice},
    {7, 234, "Copyright", "?", 1, 0, 0, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 235, "Notes", "?", 18, 0, 0, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 236, "Recordable?", "No", 5, 1, 2, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 247, "Mute Lock ?", "No", 5, 1, 2, applyChangeHook, nullptr, PieceApplier::ChangeHook},
    {7, 292, "User Envelope 1 MIDI CC", "7", 8, 0, 0, applyVoiceSetter, "MIDI CC", PieceApplier::Voice},
    {7, 293, "User Envelope 1 Enabled", "Yes", 5, 1, 2, applyVoiceSetter, "Enabled?", PieceApplier::Voice},
    {7, 294, "User Envelope 2 MIDI CC", "10", 8, 0, 0, applyVoiceSetter, "MIDI CC", PieceApplier::Voice},
    {7, 295, "User Envelope 2 Enabled", "Yes", 5, 1, 2, applyVoiceSetter, "Enabled?", PieceApplier::Voice},
    {7, 297, "MIDI CC instead of Note?", "No", 5, 1, 2, applyVoiceSetter, "CC for Note On?", PieceApplier::Voice},
    {7, 298, "MIDI CC Note On Value", "11", 8, 0, 0, applyVoiceSetter, "Note On CC", PieceApplier::Voice},
    {7, 299, "MIDI CC for Note On Velocity?", "No", 5, 1, 2, applyVoiceSetter, "CC for Velocity?", PieceApplier::Voice},
    {7, 300, "MIDI CC Note On Velocity", "11", 8, 0, 0, applyVoiceSetter, "Velocity CC", PieceApplier::Voice},
    {7, 301, "MIDI CC for Note Off?", "No", 5, 1, 2, applyVoiceSetter, "CC for Off?", PieceApplier::Voice},
    {7, 302, "MIDI CC Note Off Value", "11", 8, 0, 0, applyVoiceSetter, "Note Off CC", PieceApplier::Voice},
    {7, 303, "Voice Root", "?", 7, 243, 260, applyVoiceSetter, nullptr, PieceApplier::Voice},
    {7, 313, "Script_Start", "", 20, 0, 0, applyChangeHook, "Start", PieceApplier::ChangeHook},
    {7, 316, "Script_Bar", "", 20, 0, 0, applyChangeHook, "Bar", PieceApplier::ChangeHook},
    {7, 317, "Script_MidiIn_CC", "", 20, 0, 0, applyChangeHook, "MIDI In CC", PieceApplier::ChangeHook},
    {7, 319, "Script_MidiIn_Note", "", 20, 0, 0, applyChangeHook, "MIDI In Note", PieceApplier::ChangeHook},
    {7, 321, "Script_Stop", "", 20, 0, 0, applyChangeHook, "Stop", PieceApplier::ChangeHook},
    {7, 322, "Script_Composed", "", 20, 0, 0, applyChangeHook, "Composed", PieceApplier::ChangeHook},
    {6, 324, "Length Units", "Seconds", 5, 261, 262, applyPieceSetter, nullptr, PieceApplier::Piece},
    {7, 325, "Articulation Minimum", "100", 2, 1, 100, applyVoiceSetter, "Minimum", PieceApplier::Voice},
    {7, 326, "Articulation Range", "0", 2, 0, 100, applyVoiceSetter, "Range", PieceApplier::Voice},
    {7, 327, "Articulation Change", "0", 2, 0, 100, applyVoiceSetter, "Change", PieceApplier::Voice},
    {7, 328, "Articulation Change Range", "0", 2, 0, 100, applyVoiceSetter, "Change Range", PieceApplier::Voice},
    {0, 0, nullptr, "", 0, 0, 0, nullptr, nullptr, PieceApplier::None},
};

// Value texts in table order, which is not id order.
const PieceValueText pieceValueTextTable[kPieceValueTextCount + 1] = {
    {1, "No"},
    {2, "Yes"},
    {3, "Seconds (thousandths of a)"},
    {4, "Beats (60ths of a)"},
    {5, "Full seconds"},
    {6, "Rhythmic"},
    {7, "Ambient"},
    {8, "Follows"},
    {9, "Repeat Bar"},
    {10, "Fixed Pattern"},
    {11, "Listening"},
    {12, "Seconds (thousandths of a)"},
    {13, "Beats (60ths of a)"},
    {14, "Full seconds"},
    {15, "Chordal Harmony"},
    {16, "Interval Within Scale Rule"},
    {17, "Semitone Shift"},
    {18, "-1 - Off"},
    {19, "0 - Random Drift"},
    {20, "1 - LFO (Min-Max-Min)"},
    {21, "2 - LFO (Max-Min-Max)"},
    {22, "3 - Sawtooth (Min-Max)"},
    {23, "4 - Sawtooth (Max-Min)"},
    {30, "Seconds (thousandths of a)"},
    {31, "Full seconds"},
    {26, "Seconds (thousandths of a)"},
    {24, "Beats (60ths of a)"},
    {25, "Quantized Beats (60ths of a)"},
    {27, "Chordal Harmony"},
    {28, "Interval Within Scale Rule"},
    {29, "Semitone Shift"},
    {32, "001-Acoustic Grand Piano"},
    {33, "002-Bright Acoustic Piano"},
    {34, "003-Electric Grand Piano"},
    {35, "004-Honky-tonk Piano"},
    {36, "005-Electric Piano 1"},
    {37, "006-Electric Piano 2"},
    {38, "007-Harpsichord"},
    {39, "008-Clavinet"},
    {40, "009-Celesta"},
    {41, "010-Glockenspiel"},
    {42, "011-Music Box"},
    {43, "012-Vibraphone"},
    {44, "013-Marimba"},
    {45, "014-Xylophone"},
    {46, "015-Tubular Bells"},
    {47, "016-Dulcimer"},
    {48, "017-Drawbar Organ"},
    {49, "018-Percussive Organ"},
    {50, "019-Rock Organ"},
    {51, "020-Church Organ"},
    {52, "021-Reed Organ"},
    {53, "022-Accordion"},
    {54, "023-Harmonica"},
    {55, "024-Tango Accordion"},
    {56, "025-Acoustic Guitar (nylon)"},
    {57, "026-Acoustic Guitar (steel)"},
    {58, "027-Electric Guitar (jazz)"},
    {59, "028-Electric Guitar (clean)"},
    {60, "029-Electric Guitar (muted)"},
    {61, "030-Overdriven Guitar"},
    {62, "031-Distortion Guitar"},
    {63, "032-Guitar harmonics"},
    {64, "033-Acoustic Bass"},
    {65, "034-Electric Bass (finger)"},
    {66, "035-Electric Bass (pick)"},
    {67, "036-Fretless Bass"},
    {68, "037-Slap Bass 1"},
    {69, "038-Slap Bass 2"},
    {70, "039-Synth Bass 1"},
    {71, "040-Synth Bass 2"},
    {72, "041-Violin"},
    {73, "042-Viola"},
    {74, "043-Cello"},
    {75, "044-Contrabass"},
    {76, "045-Tremolo Strings"},
    {77, "046-Pizzicato Strings"},
    {78, "047-Orchestral Harp"},
    {79, "048-Timpani"},
    {80, "049-String Ensemble 1"},
    {81, "050-String Ensemble 2"},
    {82, "051-SynthStrings 1"},
    {83, "052-SynthStrings 2"},
    {84, "053-Choir Aahs"},
    {85, "054-Voice Oohs"},
    {86, "055-Synth Voice"},
    {87, "056-Orchestra Hit"},
    {88, "057-Trumpet"},
    {89, "058-Trombone"},
    {90, "059-Tuba"},
    {91, "060-Muted Trumpet"},
    {92, "061-French Horn"},
    {93, "062-Brass Section"},
    {94, "063-SynthBrass 1"},
    {95, "064-SynthBrass 2"},
    {96, "065-Soprano Sax"},
    {97, "066-Alto Sax"},
    {98, "067-Tenor Sax"},
    {99, "068-Baritone Sax"},
    {100, "069-Oboe"},
    {101, "070-English Horn"},
    {102, "071-Bassoon"},
    {103, "072-Clarinet"},
    {104, "073-Piccolo"},
    {105, "074-Flute"},
    {106, "075-Recorder"},
    {107, "076-Pan Flute"},
    {108, "077-Blown Bottle"},
    {109, "078-Shakuhachi"},
    {110, "079-Whistle"},
    {111, "080-Ocarina"},
    {112, "081-Lead 1 (square)"},
    {113, "082-Lead 2 (sawtooth)"},
    {114, "083-Lead 3 (calliope)"},
    {115, "084-Lead 4 (chiff)"},
    {116, "085-Lead 5 (charang)"},
    {117, "086-Lead 6 (voice)"},
    {118, "087-Lead 7 (fifths)"},
    {119, "088-Lead 8 (bass + lead)"},
    {120, "089-Pad 1 (new age)"},
    {121, "090-Pad 2 (warm)"},
    {122, "091-Pad 3 (polysynth)"},
    {123, "092-Pad 4 (choir)"},
    {124, "093-Pad 5 (bowed)"},
    {125, "094-Pad 6 (metallic)"},
    {126, "095-Pad 7 (halo)"},
    {127, "096-Pad 8 (sweep)"},
    {128, "097-FX 1 (rain)"},
    {129, "098-FX 2 (soundtrack)"},
    {130, "099-FX 3 (crystal)"},
    {131, "100-FX 4 (atmosphere)"},
    {132, "101-FX 5 (brightness)"},
    {133, "102-FX 6 (goblins)"},
    {134, "103-FX 7 (echoes)"},
    {135, "104-FX 8 (sci-fi)"},
    {136, "105-Sitar"},
    {137, "106-Banjo"},
    {138, "107-Shamisen"},
    {139, "108-Koto"},
    {140, "109-Kalimba"},
    {141, "110-Bag pipe"},
    {142, "111-Fiddle"},
    {143, "112-Shanai"},
    {144, "113-Tinkle Bell"},
    {145, "114-Agogo"},
    {146, "115-Steel Drums"},
    {147, "116-Woodblock"},
    {148, "117-Taiko Drum"},
    {149, "118-Melodic Tom"},
    {150, "119-Synth Drum"},
    {151, "120-Reverse Cymbal"},
    {152, "121-Guitar Fret Noise"},
    {153, "122-Breath Noise"},
    {154, "123-Seashore"},
    {155, "124-Bird Tweet"},
    {156, "125-Telephone Ring"},
    {157, "126-Helicopter"},
    {158, "127-Applause"},
    {159, "128-Gunshot"},
    {160, "D027-High Q"},
    {161, "D028-Slap"},
    {162, "D029-Scratch Push"},
    {163, "D030-Scratch Pull"},
    {164, "D031-Sticks"},
    {165, "D032-Square Click"},
    {166, "D033-Metronome Click"},
    {167, "D034-Metronome Bell"},
    {168, "D035-Kick Drum 2"},
    {169, "D036-Kick Drum 1"},
    {170, "D037-Side Stick"},
    {171, "D038-Snare Drum 1"},
    {172, "D039-Hand Clap"},
    {173, "D040-Snare Drum 2"},
    {174, "D041-Low Tom 2"},
    {175, "D042-Closed High Hat"},
    {176, "D043-Low Tom 1"},
    {177, "D044-Pedal High Hat"},
    {178, "D045-Mid Tom 2"},
    {179, "D046-Open High Hat"},
    {180, "D047-Mid Tom 1"},
    {181, "D048-High Tom 2"},
    {182, "D049-Crash Cymbal 1"},
    {183, "D050-High Tom 1"},
    {184, "D051-Ride Cymbal 1"},
    {185, "D052-Chinese Cymbal"},
    {186, "D053-Ride Bell"},
    {187, "D054-Tambourine"},
    {188, "D055-Splash Cymbal"},
    {189, "D056-Cow Bell"},
    {190, "D057-Crash Cymbal 2"},
    {191, "D058-Vibra Slap"},
    {192, "D059-Ride Cymbal 2"},
    {193, "D060-High Bongo"},
    {194, "D061-Low Bongo"},
    {195, "D062-Mute High Conga"},
    {196, "D063-Open High Conga"},
    {197, "D064-Low Conga"},
    {198, "D065-High Timbale"},
    {199, "D066-Low Timbale"},
    {200, "D067-High Agogo"},
    {201, "D068-Low Agogo"},
    {202, "D069-Cabasa"},
    {203, "D070-Maracas"},
    {204, "D071-Short High Whistle"},
    {205, "D072-Long Low Whistle"},
    {206, "D073-Short Guiro"},
    {207, "D074-Long Guiro"},
    {208, "D075-Claves"},
    {209, "D076-High Wood Block"},
    {210, "D077-Low Wood Block"},
    {211, "D078-Mute Cuica"},
    {212, "D079-Open Cuica"},
    {213, "D080-Mute Triangle"},
    {214, "D081-Open Triangle"},
    {215, "D082-Shaker"},
    {216, "D083-Jingle Bell"},
    {217, "D084-Belltree"},
    {218, "D085-Castanets"},
    {219, "D086-Mute Surto"},
    {220, "D087-Open Surto"},
    {221, "?"},
    {222, "1:4"},
    {223, "2:4"},
    {224, "3:4"},
    {225, "4:4"},
    {226, "5:4"},
    {227, "6:4"},
    {228, "7:4"},
    {229, "8:4"},
    {230, "1:8"},
    {231, "2:8"},
    {232, "3:8"},
    {233, "4:8"},
    {234, "5:8"},
    {235, "6:8"},
    {236, "7:8"},
    {237, "8:8"},
    {238, "9:8"},
    {239, "10:8"},
    {240, "11:8"},
    {241, "12:8"},
    {242, "Ab A Bb B C Db D Eb E F Gb G"},
    {243, "A"},
    {244, "A#"},
    {245, "Ab"},
    {246, "B"},
    {247, "Bb"},
    {248, "C"},
    {249, "C#"},
    {250, "D"},
    {251, "D#"},
    {252, "Db"},
    {253, "E"},
    {254, "Eb"},
    {255, "F"},
    {256, "F#"},
    {257, "G"},
    {258, "G#"},
    {259, "Gb"},
    {260, "?"},
    {261, "Seconds"},
    {262, "Bars"},
    {263, "All"},
    {264, "Default Scale Rule"},
    {265, "Dorian"},
    {266, "Hypodorian"},
    {267, "Hypolydian"},
    {268, "Hypomixolydian"},
    {269, "Hypophyrgian"},
    {270, "Lydian"},
    {271, "Major (Hypolydian)"},
    {272, "Minor (Hypodorian)"},
    {273, "Mixolydian"},
    {274, "Pentatonic"},
    {275, "Phyrgian"},
    {276, "Scale 1"},
    {277, "None"},
    {278, "Sequencer MIDI Pipeline"},
    {279, "IAC Driver Bus 1"},
    {280, "IAC Driver Bus 2"},
    {281, "IAC Driver Bus 3"},
    {282, "IAC Driver Bus 4"},
    {283, "Microsoft GS Wavetable SW Synth"},
    {284, "Out to MIDI Yoke:  1"},
    {285, "0-100%=0"},
    {286, "0-100%=5"},
    {287, "0-100%=20"},
    {288, "0-100%=25"},
    {289, "0-100%=30"},
    {290, "0-100%=64"},
    {291, "0-100%=127"},
    {292, ".2984 1 1 .6921 .2984 .1969 .0945 .0945 .0945 .0945 .0472 .0236"},
    {293, ".3693 0 0 .622 .8654 1 .622 .622 .622 .1173 .0945 0"},
    {294, "0 0 1 .4961 .4961 .2433 .2433 0 0"},
    {295, "1 0 .4961 0 1 .4961 0 1 0 .4961 0 .4961"},
    {296, ".0439 .089 1 .6999 .089 .067 .037 .059 .0439 .0439 .0289 .0219"},
    {297, ".3 0 .052 .5 .6999 .8 .052 .8799 .6399 .4799 .052 .0399"},
    {298, "1 1 1 1 1 1 1 1 1"},
    {299, "1 0 .5 0 1 .5 0 1 0 .5 0 .5"},
    {0, nullptr},
};

namespace {

// Row index of every value id, so that id look-ups need no scan; -1 for ids the table lacks.
const std::array<int16_t, kPieceValueTextCount + 1>& valueRowById() {
    static const std::array<int16_t, kPieceValueTextCount + 1> rows = [] {
        std::array<int16_t, kPieceValueTextCount + 1> r{};
        r.fill(-1);
        for (int i = kPieceValueTextCount - 1; i >= 0; --i) {
            int id = pieceValueTextTable[i].id;
            if (id > 0 && id <= kPieceValueTextCount) r[static_cast<size_t>(id)] = static_cast<int16_t>(i);
        }
        return r;
    }();
    return rows;
}

// A decimal number as atol reads it (blanks, sign, digits), saturated instead of overflowing, clamped to 0..127.
int readClamped(const char* p, int64_t bias) {
    while (qvIsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (n < 1000000) n = n * 10 + (*p - '0');
    }
    if (negative) n = -n;
    n += bias;
    return n < 0 ? 0 : n > 127 ? 127 : static_cast<int>(n);
}

}  // namespace

void setPieceApplyHandlers(const PieceApplyHandlers& handlers) {
    voiceHandler.store(handlers.voice, std::memory_order_release);
    pieceHandler.store(handlers.piece, std::memory_order_release);
    ruleHandler.store(handlers.rule, std::memory_order_release);
    changeHookHandler.store(handlers.changeHook, std::memory_order_release);
}

PieceApplyHandlers pieceApplyHandlers() {
    PieceApplyHandlers h;
    h.voice = voiceHandler.load(std::memory_order_acquire);
    h.piece = pieceHandler.load(std::memory_order_acquire);
    h.rule = ruleHandler.load(std::memory_order_acquire);
    h.changeHook = changeHookHandler.load(std::memory_order_acquire);
    return h;
}

bool pieceKindUsesValueIds(int kind) {
    return kind == kPieceKindChoice || kind == kPieceKindPatch || kind == kPieceKindRoots ||
           kind == kPieceKindVoiceType;
}

int pieceReferencedObjectType(int kind) {
    switch (kind) {
        case kPieceKindHarmonyRuleRef:
            return kPieceTypeHarmonyRule;
        case kPieceKindScaleRuleRef:
            return kPieceTypeScaleRule;
        case kPieceKindNextNoteRuleRef:
            return kPieceTypeFrequencyJumpRule;
        case kPieceKindRhythmRuleRef:
            return kPieceTypeRhythmRule;
        case kPieceKindVoiceRef:
            return kPieceTypeVoice;
        default:
            return 0;
    }
}

const PieceParameterDefinition* lookupParameterDefinition(int parameterId) {
    for (const PieceParameterDefinition* row = pieceParameterTable; row->name; ++row) {
        if (row->id == parameterId) return row;
    }
    return nullptr;
}

const char* lookupOptionText(int valueId) {
    if (valueId == 0) return nullptr;
    if (valueId < 0 || valueId > kPieceValueTextCount) return "";
    int row = valueRowById()[static_cast<size_t>(valueId)];
    return row < 0 ? "" : pieceValueTextTable[row].text;
}

int lookupValueId(const char* text) {
    if (!text) return -1;
    // Every value written to the compact form is looked up here: a map instead of a scan of 299 texts.
    static const std::unordered_map<std::string_view, int> idByText = [] {
        std::unordered_map<std::string_view, int> m;
        m.reserve(kPieceValueTextCount);
        for (const PieceValueText* row = pieceValueTextTable; row->id; ++row) m.emplace(row->text, row->id);
        return m;
    }();
    auto found = idByText.find(std::string_view(text));
    return found == idByText.end() ? -1 : found->second;
}

int objectTypeByName(const char* text) {
    if (!text) return 0;
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        if (std::strcmp(row->name, text) == 0 || std::strcmp(row->legacyName, text) == 0 ||
            std::strcmp(row->elementName, text) == 0)
            return row->typeId;
    }
    return 0;
}

const char* objectTypeName(int typeId) {
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        if (row->typeId == typeId) return row->name;
    }
    return nullptr;
}

int pieceChoiceOffset(const PieceParameterDefinition* row, const char* text) {
    if (!row || !text || !pieceKindUsesValueIds(row->kind)) return -1;
    for (int id = row->first; id <= row->last; ++id) {
        const char* option = lookupOptionText(id);
        if (option && std::strcmp(option, text) == 0) return id - row->first;
    }
    return -1;
}

const char* pieceChoiceText(const PieceParameterDefinition* row, int offset) {
    if (!row || !pieceKindUsesValueIds(row->kind) || offset < 0 || offset > row->last - row->first) return nullptr;
    return lookupOptionText(row->first + offset);
}

PiecePatchText parsePatchText(const char* text) {
    PiecePatchText patch;
    if (!text) return patch;
    const char* p = text;
    while (qvIsSpace(*p)) ++p;
    if (*p == 'D' || *p == 'd') {
        patch.drum = true;
        ++p;
    }
    // Programs are written 1-based ("001-Acoustic Grand Piano"), drum keys as the note number.
    patch.program = readClamped(p, patch.drum ? 0 : -1);
    const char* dot = std::strchr(p, '.');
    if (dot) {
        patch.bankMsb = readClamped(dot + 1, 0);
        patch.bankMsbGiven = true;
        const char* second = std::strchr(dot + 1, '.');
        if (second) {
            patch.bankLsb = readClamped(second + 1, 0);
            patch.bankLsbGiven = true;
        }
    }
    return patch;
}
