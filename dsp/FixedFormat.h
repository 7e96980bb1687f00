#pragma once
// Short decimal texts for parameter values ("50.", ".5", "-0.523").

#include <cstddef>

// Prints value with "%0.*f" and the precision into buffer (size bytes, always terminated),
// then trims: trailing zeros after the point go; the point goes too when nothing follows it,
// unless keepPoint; a text starting "0." with more after it loses the leading '0'.
// Returns 0, or -1 when size is 0 or the text had to be cut to fit.
int formatTrimmedDecimal(char* buffer, size_t size, double value, int precision, bool keepPoint);
