#pragma once
// The JSON form of a piece as a string, and the form of a new default piece.

#include <gtest/gtest.h>

#include <string>

#include "base/QvBase.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceJson.h"

inline const char kDefaultJson[] =
    "{\"n\":[{\"F\":[]},{\"f\":[6,292]},{\"h\":[5,293]},{\"r\":[8,294]},{\"s\":[7,295]},{\"p\":[]},{\"v\":[]}]}";

inline std::string json(Ombrile_File& document) {
    int length = 0;
    char* text = makePieceJsonText(&document, &length);
    EXPECT_NE(text, nullptr);
    std::string s(text ? text : "", static_cast<size_t>(length));
    qvFree(text);
    return s;
}
