// The line-based text form of legacy pieces: a plain version line, eight seed bytes, then lines scrambled
// byte by byte with the piece file's own generator.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "legacy/PieceModel.h"
#include "legacy/ScrambleTable.h"
#include "legacy/UlvString.h"

namespace {

constexpr int kLineBufferSize = 256;
constexpr int kLineLimit = 254;
constexpr int kVersionLineLimit = 253;
constexpr int kSeedBytes = 8;

// How many words the object type's name has, told by its first letters.
int objectNameWords(const char* text) {
    switch (text[0]) {
        case 'F': return text[1] == 'i' ? 1 : 3;
        case 'H':
        case 'R': return 2;
        case 'S': return text[1] == 's' ? 1 : 2;
        default: return 1;
    }
}

}  // namespace

void splitObjectLine(char* text, char** objectName, char** instanceName) {
    *objectName = text;
    *instanceName = text + std::strlen(text);
    int words = objectNameWords(text);
    int separators = 0;
    for (char* p = text; *p; ++p) {
        if (isEngineSpace(*p) && ++separators == words) {
            *p = 0;
            *instanceName = p + 1;
            return;
        }
    }
}

void SSFile::setRandomSeed(uint32_t seed) {
    generatorState = seed != 0 ? seed : static_cast<uint32_t>(std::time(nullptr));
}

void SSFile::stepGenerator() {
    generatorState = generatorState * kLegacyScramble.textMultiplier + kLegacyScramble.textAddend;
}

int SSFile::readTextForm(int, const char*, const char* bytes, int32_t size) {
    data = bytes;
    dataSize = bytes ? size : -1;
    readPosition = 0;
    parserState = 0;
    lineCount = 0;
    runningSum = 0;
    keyCounter = 0;
    currentObject = nullptr;
    currentInstance = nullptr;
    currentParameter = nullptr;
    char line[kLineBufferSize];
    for (;;) {
        int got = readTextLine(line, kLineLimit);
        if (got < 0) return -1;
        if (got == 0) break;
        if (parseTextLine(line) < 0) return -1;
    }
    data = nullptr;
    fillDefaults();
    return 1;
}

int SSFile::readVersionLine(char* buffer, int) {
    int n = 0;
    bool ended = false;
    while (!ended) {
        if (readPosition >= dataSize) {
            dataSize = -1;
            break;
        }
        char c = data[readPosition++];
        if (c == '\n') ended = true;
        else if (n < kVersionLineLimit) buffer[n++] = c;
    }
    if (n > 0 && buffer[n - 1] == '\r' && ended) --n;
    buffer[n] = 0;
    if (dataSize <= 0) return 0;

    char word[64];
    nthWord(buffer, 3, word, sizeof word);
    if (std::strcmp(word, "Development") == 0) runningSum = kLegacyScramble.sumDevelopment;
    else if (std::strcmp(word, "Play") == 0) runningSum = kLegacyScramble.sumPlay;
    else return -1;
    bool development = word[0] == 'D';
    nthWord(buffer, 6, word, sizeof word);
    majorVersion = static_cast<int32_t>(std::atol(word));
    const char* point = std::strchr(word, '.');
    minorVersion = point ? static_cast<int32_t>(std::atol(point + 1)) : 0;
    if (development && majorVersion == 1 && minorVersion == 4) runningSum = kLegacyScramble.sumDevelopment14;
    if (majorVersion > 1 || (majorVersion == 1 && minorVersion > 4)) return -1;
    if (majorVersion < 1 || (majorVersion == 1 && minorVersion < 3)) return -1;

    uint32_t seed = 0;
    for (int i = 0; i < kSeedBytes && readPosition < dataSize; ++i) {
        auto b = static_cast<uint8_t>(data[readPosition++]);
        seed = (seed << 4) | ((b >> kLegacyScramble.seedBitShift) & 0xFu);
    }
    setRandomSeed(seed);
    ++lineCount;
    return 1;
}

int SSFile::readTextLine(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    if (dataSize < 0 || !data) {
        buffer[0] = 0;
        return 0;
    }
    if (lineCount == 0) return readVersionLine(buffer, size);
    int n = 0;
    while (n < size) {
        if (readPosition >= dataSize) {
            dataSize = -1;
            break;
        }
        if (++keyCounter > 3) {
            stepGenerator();
            keyCounter = 0;
        }
        auto key = static_cast<int8_t>(legacyKeyByte(generatorState, keyCounter));
        runningSum = static_cast<int32_t>(static_cast<uint32_t>(runningSum) + static_cast<uint32_t>(key));
        auto plain = static_cast<char>(static_cast<uint8_t>(data[readPosition++]) - static_cast<uint32_t>(runningSum));
        if (plain == '\n') break;
        buffer[n++] = plain;
    }
    buffer[n] = 0;
    if (n > 0 && buffer[n - 1] == '\r') buffer[n - 1] = 0;
    ++lineCount;
    return dataSize > 0 ? 1 : 0;
}

int SSFile::parseTextLine(char* line) {
    if (!line || line[0] == 0) return -1;
    if (parserState == 0) {
        parserState = 1;
        return 1;
    }
    if (line[0] == '0') {
        char* objectName;
        char* instanceName;
        splitObjectLine(line + 1, &objectName, &instanceName);
        currentObject = findObjectByName(objectName);
        if (currentObject) {
            currentInstance = createObjectInstance(currentObject, instanceName, false, true);
            parserState = 2;
        } else {
            parserState = 1;
        }
        return 1;
    }
    if (line[0] == '2') {
        if (parserState == 1) return 1;
        if (!currentInstance) {
            parserState = 1;
            return 1;
        }
        auto number = static_cast<int16_t>(std::atol(line + 1));
        currentParameter = currentInstance->findTextFormParameter(number);
        if (currentParameter) currentParameter->currentText = nullptr;
        parserState = currentParameter ? 3 : 2;
        return 1;
    }
    if (parserState == 3 && currentParameter) {
        const char* value = line + 1;
        if (currentParameter->definition && currentParameter->definition->multiLine) {
            if (currentParameter->currentText) {
                currentParameter->currentText->appendText(value);
            } else {
                auto* v = new SSFParameterInstance(engine, currentParameter, value);
                currentParameter->values.prepend(v);
                currentParameter->currentText = v;
            }
        } else {
            currentParameter->values.prepend(new SSFParameterInstance(engine, currentParameter, value));
        }
        return 1;
    }
    parserState = 2;
    return 1;
}
