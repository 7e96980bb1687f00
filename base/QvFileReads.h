#pragma once
// The one way the base file layer reads a disk file: every read is counted when it happens on the audio thread
// (qvAudioThreadFileReads), and goes through a reader that a test may replace (a slow disk, a failing one).

#include <cstddef>
#include <cstdio>

// fread's contract: bytes read into buffer.
using QvFileReader = size_t (*)(void* buffer, size_t bytes, FILE* file);
// From now on every read goes through reader; null restores the C library's.
void qvSetFileReader(QvFileReader reader);

size_t qvFileRead(void* buffer, size_t bytes, FILE* file);
