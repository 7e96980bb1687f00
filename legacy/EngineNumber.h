#pragma once
// Numbers in the older engine's files and in the FX units' parameter texts.

#include <cstdint>

// Mode 1 reads an 8.24 fixed-point value; any other mode reads 8.24 only when the number is
// written with a decimal point, else a plain integer. Null text: 0. Values beyond the int32
// range stop at its ends; a text that is no number reads as 0.
int32_t parseEngineNumber(const char* text, int mode);
