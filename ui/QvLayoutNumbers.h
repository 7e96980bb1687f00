#pragma once
// The numbers a layout gives, bounded to what a surface can draw. A layout is outside data: every position,
// size, font size and scale factor read from one is clamped into these ranges before a widget, a font or a
// box is made from it, so nothing further on (a text measure, the font cache, a painter's loop) meets a
// number no surface could show.

// Positions lie within -kQvLayoutMaxLength..kQvLayoutMaxLength and sizes within 0..kQvLayoutMaxLength, in
// design pixels and in surface pixels alike.
inline constexpr int kQvLayoutMaxLength = 16384;
// Font sizes, as given and as scaled.
inline constexpr int kQvLayoutMaxFontSize = 512;
// A design length grows onto the surface by at most this factor.
inline constexpr float kQvLayoutMaxScale = 64.0f;

// The decimal number at the start of the text (leading blanks and a sign allowed, what follows the digits
// ignored) clamped to lo..hi, however many digits it has; the fallback for a null text or one that starts
// with no number.
int qvLayoutNumber(const char* text, int fallback, int lo, int hi);
// The factor that takes a design length onto a surface length: 0..kQvLayoutMaxScale (0 for a design
// length below 1).
float qvLayoutScale(int surfaceLength, int designLength);
// A design position or size times a factor, truncated, within +-kQvLayoutMaxLength.
int qvLayoutScaled(int v, float factor);
// A design font size times a factor, truncated, within 0..kQvLayoutMaxFontSize.
int qvLayoutScaledFont(int size, float factor);
