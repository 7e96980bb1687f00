#pragma once
// Numbers in the older engine's files and in the FX units' parameter texts, and its 8.24 block gain.

#include <cstdint>

// Mode 1 reads an 8.24 fixed-point value; any other mode reads 8.24 only when the number is
// written with a decimal point, else a plain integer. Null text: 0. Values beyond the int32
// range stop at its ends; a text that is no number reads as 0.
int32_t parseEngineNumber(const char* text, int mode);

// Room that formatDecimal needs: a sign, ten digits, the point, four decimals and the terminator.
constexpr int kDecimalTextSize = 17;
// Writes value with at most `decimals` decimals (1 to 4; more than 3 gives 4), the last one rounded half
// up for positive values and cut for negative ones, without trailing zeros or a leading "0" before the
// point (".5", "-1.2345", "2", "0"). Magnitudes of 2^31 and beyond write as +-2147483647 and NaN as "0",
// so the text always fits kDecimalTextSize bytes.
void formatDecimal(char* out, double value, int decimals);

// Reads count numbers from a text of blank-separated numbers; missing ones read as 0.
void parseFloatList(float* values, int count, const char* text);
// Writes the values with four decimals each, separated by single blanks, into out of `size` bytes;
// a value that would not fit whole is left out with all after it.
void formatFloatList(const float* values, int count, char* out, int size);

// Each sample becomes (sample × gain) >> 24; stereo blocks hold 2 × frames interleaved samples.
void scaleBlockFixed24(int32_t* samples, int frames, int32_t gain, int channels);
