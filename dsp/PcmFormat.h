#pragma once
// Reformatting of raw PCM as wave files hold it: 8-bit data is unsigned (128 is silence),
// 16-bit data is signed, in host byte order.

#include <cstdint>

// Converts sourceSamples samples (source frames x source channels) between 8 and 16 bits and
// between mono and stereo; equal formats copy. One channel to two writes each sample twice;
// two channels to one keep the first channel. Bits other than 8 or 16, channels other than 1
// or 2, or null buffers write nothing.
void convertPcmFormat(const void* source, void* destination, int sourceSamples, int sourceBits, int sourceChannels,
                      int destinationBits, int destinationChannels);

// A new zero-filled buffer of frames x destination channels samples of the destination width,
// filled by convertPcmFormat. The caller frees it with qvFree. Null when it cannot be allocated
// or the arguments do not describe a conversion.
void* convertPcmToNewBuffer(const void* source, int frames, int sourceBits, int sourceChannels, int destinationBits,
                            int destinationChannels);
