#pragma once
// Text and fixed-point helpers the piece and the voices share. Levels, weights and percents are 8.24
// (1.0 = 2^24); envelope points are 16.16 (1.0 = 2^16).

#include <cstdint>

#include "dsp/FixedMath.h"  // mulShift16

// ---- Metre ----

struct ObMetre {
    int32_t beats = 4;
    int32_t unit = 4;
    int32_t barTicks = 240;
    int32_t subdivision = 15;
};
// "beats:unit": beats clamped to 4 when below 1 and to 100 above; unit 8 when there is no ":", any unit but 4 and
// 8 becomes 4. Unit 4: bar = beats x 60 ticks, subdivision 15; unit 8: beats x 20, subdivision 20.
ObMetre parseMetre(const char* text);

// ---- Words ----

// n >= 0: byte offset of word n (0-based), -1 when there are fewer words; n < 0: the number of words.
// Words are separated by qvIsSpace; an empty (or null) text gives 0.
int wordOffset(const char* text, int n);
// The text from a random word on (engine generator); "C" when there is no word.
const char* pickRandomWord(const char* text);
// a 57, b 59, c 60, d 62, e 64, f 65, anything else 67; a following '#' adds 1, 'b' subtracts 1.
int noteNumberOfName(const char* text);

// ---- Envelopes ----

inline constexpr int kObEnvelopePoints = 101;
// points: 101 16.16 values for 0..100 %; p: percent in 8.24. Linear between points unless exact; the result is
// the integer part. Null points give 0.
int32_t interpolateEnvelope(const int32_t* points, int32_t p, bool exact);
// Point index = x x 65536 truncated, for index 0..100 of an existing envelope.
void setEnvelopePoint(int32_t* points, int index, double x);

// ---- Fixed point ----

inline int32_t fixedIntegerPart(int32_t a) {
    return a >> 24;
}
inline int32_t fixed16IntegerPart(int32_t a) {
    return a >> 16;
}
inline int32_t fixed824To1616(int32_t a) {
    return a >> 8;
}
inline int32_t intToFixed16(int32_t a) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << 16);
}
// (int)(x x 16777216) in single precision; NaN gives 0 and values beyond the 32-bit range saturate (a piece
// length of 0 must not make an infinite percentage into undefined behaviour).
int32_t floatToFixed824(float x);
int32_t floatToFixed1616(float x);
int32_t doubleToFixed824(double x);
inline float fixed824ToFloat(int32_t a) {
    return static_cast<float>(a) * (1.0f / 16777216.0f);
}
inline float fixedValueToFloat(int32_t a) {
    return fixed824ToFloat(a);
}
inline float fixed1616ToFloat(int32_t a) {
    return static_cast<float>(a) * (1.0f / 65536.0f);
}

// ---- Table look-ups over the document ----

class Ombrile_File;
class Ombrile_File_ObjectInstance;
struct PieceParameterDefinition;
struct PieceObjectTypeRow;
template <typename T>
class TQvElementList;

// The row of a parameter id (the first), or null.
const PieceParameterDefinition* obParameterDefinition(int parameterId);
// The name of an object type, or null.
const char* obObjectTypeName(int typeId);
// The text of a value id; "" for an id the table lacks.
const char* obValueText(int valueId);
const PieceObjectTypeRow* obObjectTypeTable();
// Whether the document's object of that type has an instance.
bool obHasInstances(const Ombrile_File* document, int typeId);
// The instances of the document's object of that type, or null.
TQvElementList<Ombrile_File_ObjectInstance>* obInstancesOfType(const Ombrile_File* document, int typeId);
