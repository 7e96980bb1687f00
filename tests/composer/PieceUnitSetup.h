// The piece settings the composition-unit tests play with: 120 beats a minute in 4:4, no tempo range or
// ramps, the length in seconds. True when the unit took every value.
#pragma once

#include <string>
#include <utility>

#include "composer/FxPOmbrile.h"

inline bool setPlainPiece(FxPOmbrile* unit, int seconds) {
    const std::string length = std::to_string(seconds);
    bool all = true;
    for (auto [id, text] : {std::pair<int, const char*>{10, "120"},
                            {11, "0"},
                            {14, "4:4"},
                            {15, length.c_str()},
                            {16, "0"},
                            {17, "0"},
                            {18, "0"},
                            {324, "Seconds"}})
        all = unit->setPieceParameter(id, text) && all;
    return all;
}
