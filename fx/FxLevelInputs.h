#pragma once
// The dry and wet levels of an effect together with the one-block offsets that controllers add to them.
// Parameters 0 and 1 set the unmodulated levels; a controller input adds an offset for the block it arrives in;
// at the start of that block the sums, clamped to 0 .. 1.0, become the unit's levels and the offsets are
// forgotten after it.

#include <cstdint>

#include "sound/QssFxP.h"

struct FxLevelInputs {
    int32_t dry = 0;
    int32_t wet = QssFxP::kUnity;
    int32_t dryOffset = 0;
    int32_t wetOffset = 0;
    bool pending = false;

    void reset() { *this = FxLevelInputs{}; }
    void setDryOffset(int32_t v) {
        dryOffset = v;
        pending = true;
    }
    void setWetOffset(int32_t v) {
        wetOffset = v;
        pending = true;
    }
    void clearPending() {
        pending = false;
        dryOffset = 0;
        wetOffset = 0;
    }
    // Takes the two levels (0, 1) and the two offset inputs; false for any other id. The caller still hands
    // 0 and 1 to the base unit, which applies them.
    bool accept(int id, int32_t v, int wetInput, int dryInput) {
        if (id == 0)
            dry = v;
        else if (id == 1)
            wet = v;
        else if (id == wetInput)
            setWetOffset(v);
        else if (id == dryInput)
            setDryOffset(v);
        else
            return false;
        return true;
    }
    static int32_t clampLevel(int64_t v) {
        return static_cast<int32_t>(v < 0 ? 0 : (v > QssFxP::kUnity ? QssFxP::kUnity : v));
    }
    // The modulated levels for this block, or false when no controller spoke.
    bool modulated(int32_t* outDry, int32_t* outWet) const {
        if (!pending) return false;
        *outDry = clampLevel(static_cast<int64_t>(dry) + dryOffset);
        *outWet = clampLevel(static_cast<int64_t>(wet) + wetOffset);
        return true;
    }
};

// The answers every effect gives to info codes 2 (editor key), 5 (parameter description) and 21 (display
// name); other codes go to the base unit.
inline intptr_t fxEffectInfo(QssFxP* unit, int code, const char* editorKey, const void* parameters, const char* name) {
    switch (code) {
        case QssFxP::kInfoEditorKey:
            return reinterpret_cast<intptr_t>(editorKey);
        case QssFxP::kInfoParamDescription:
            return reinterpret_cast<intptr_t>(parameters);
        case QssFxP::kInfoDisplayName:
            return reinterpret_cast<intptr_t>(name);
        default:
            return unit->QssFxP::info(code);
    }
}

