#pragma once
// Content the benchmarks write into their Documents folder: WAV loops of a tone, a composition that plays for a
// minute, and files written whole.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/QvStream.h"
#include "composer/FxPOmbrile.h"
#include "piece/PieceXml.h"
#include "sound/QssContext.h"
#include "tests/composer/PieceUnitSetup.h"

inline std::string le16(int v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}
inline std::string le32(uint32_t v) {
    return le16(static_cast<int>(v & 0xFFFF)) + le16(static_cast<int>(v >> 16));
}
inline std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
// Frames of a mono 16-bit tone as a WAV file.
inline std::string loopWav(int rate, int frames, double hz) {
    std::string pcm;
    for (int i = 0; i < frames; ++i) pcm += le16(static_cast<int>(6000 * std::sin(i * hz * 6.283185 / rate)));
    return "RIFF" + le32(static_cast<uint32_t>(36 + pcm.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) +
           le32(static_cast<uint32_t>(rate)) + le32(static_cast<uint32_t>(rate * 2)) + le16(2) + le16(16) + "data" +
           le32(static_cast<uint32_t>(pcm.size())) + pcm;
}

inline std::string pieceFile(QvContext* context, QssContext* sound) {
    FxPOmbrile unit(context);
    QssFxPOpenRecord open;
    open.userData = sound;
    std::string bytes;
    if (!unit.init(&open) || !unit.open(nullptr, 0) || !setPlainPiece(&unit, 60)) return bytes;
    QvStream_ReadWrite_Memory* out = createMemoryStream(0);
    if (writePieceXml(unit.getFile(), out, false)) {
        int size = 0;
        unsigned char* data = out->contents(&size);
        bytes.assign(reinterpret_cast<char*>(data), static_cast<size_t>(size));
        qvFree(data);
    }
    out->close();
    return bytes;
}

inline void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}
