#pragma once
// The mix in its compact JSON form: every field a pair of a numeric id and a value, global fields first, then
// one record per track holding its cells. Written byte for byte from the application's mix state and read
// straight back into it while parsing. The older XML-like form is read only.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "base/QvJson.h"
#include "base/QvString.h"

class QssAppRavelox;
class QvStream;
struct mm_cellinfo;

// The set of pak names a read found missing.
using RaveloxMissingPaks = std::set<std::string>;

// FX network texts in documents: double quotes become single quotes, line breaks go, runs of blanks halve,
// "> <" closes up and "' p='" loses its blank; then the text is JSON-escaped.
void compactFxText(QvString& text);
// Back by the document's format version: 3 and later single quotes to double quotes; 2 (or force) XML
// entities decoded; 0 and 1 single quotes to double quotes and braces to angle brackets.
void restoreFxText(QvString& text, int version, bool force);
void jsonEscapeText(QvString& text);

// Writes the document; only the file name of mixPath is used. True.
bool writeMixJson(QssAppRavelox& app, const char* mixPath, QvStream* out);
// Whether the bytes are one whole JSON text as the mix reader takes it, checked before the open mix is reset.
bool mixJsonWellFormed(const char* data, int length);

class Ravelox_JsonParser {
public:
    Ravelox_JsonParser(QssAppRavelox& app, const char* mixPath, const char* data, int length,
                       RaveloxMissingPaks* missingPaks, bool rvk4, bool importConfirmation);
    virtual ~Ravelox_JsonParser() = default;
    Ravelox_JsonParser(const Ravelox_JsonParser&) = delete;
    Ravelox_JsonParser& operator=(const Ravelox_JsonParser&) = delete;

    // Whether the text parsed completely.
    bool ok() const { return okFlag; }

    static int onMixJsonValue(void* context, int type, const JsonValue* value);

private:
    void onKey(const char* key);
    void applyMixIntField(int value);
    void applyMixTextField(const char* text, int length);
    void applyCellInt(int id, int value);
    void applyCellText(int id, QvString& text);
    void applyGlobalInt(int id, int value);
    void applyGlobalText(int id, QvString& text);
    void installFxText(int track, QvString& text);
    void missingContentPass();

    QssAppRavelox& app;
    QvString mixPath;
    RaveloxMissingPaks* missingPaks;
    bool rvk4;
    bool importConfirmation;
    bool okFlag = true;
    int depth = 0;
    int currentTrack = -1;
    // While a record the grid does not have is skipped, its pairs are dropped.
    bool trackValid = true;
    bool skipCell = false;
    int currentCellIndex = -1;
    mm_cellinfo* currentCell = nullptr;
    bool accepting = false;
    bool expectId = false;
    int currentId = -1;
    int trackCount = 0, cellsPerTrack = 0, firstColumn = 0, firstRow = 0;
    std::vector<std::pair<int, int>> pathCells;  // (cell index, track index)
};

// Reads the older XML-like form. False when an FX text cannot be installed or the mixer server cannot be
// made again.
bool readLegacyMixXml(QssAppRavelox& app, const char* mixPath, const char* text, int length,
                      RaveloxMissingPaks* missingPaks);
// The volume 0..127 of an 8.24 gain.
int volumeFromGain(int32_t gain);

// Adds the pak of every recorded (cell, track) whose content failed to load and whose pak folder is not in
// the Documents tree.
void addMissingPaks(QssAppRavelox& app, const std::vector<std::pair<int, int>>& cells, RaveloxMissingPaks* missing);

// A mix path from a document: no "..", not absolute, at most 254 bytes.
bool isSafeDocumentPath(const char* path, int length);
