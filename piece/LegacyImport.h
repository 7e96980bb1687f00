#pragma once
// Import of the older engine's piece files. The older engine reads the file into its own model; the import
// writes a log of what it read and copies its objects, instances and values into the document. The engine is
// reached only through the interfaces below, which follow its own model (file, objects, instances, parameters,
// values), so that the engine plugs in behind them.

#include <ctime>

#include "base/QvString.h"

class QvContext;
class Ombrile_File;

// One value of a legacy parameter.
class ILegacyParameterValue {
public:
    virtual ~ILegacyParameterValue() = default;
    // The value's text (from its value list or its formatted number), or null; mode 1 as the import asks.
    virtual const char* valueText(int mode) const = 0;
    virtual bool hasEnvelope() const = 0;
    // The 101-point envelope as runs "%d%%=%d " / "%d-%d%%=%d ", each followed by a blank.
    virtual void envelopeString(QvString& out) const = 0;
};

class ILegacyParameter {
public:
    virtual ~ILegacyParameter() = default;
    virtual int parameterId() const = 0;
    virtual int kindCode() const = 0;
    virtual int valueCount() const = 0;
    virtual const ILegacyParameterValue* valueAt(int index) const = 0;
};

class ILegacyInstance {
public:
    virtual ~ILegacyInstance() = default;
    virtual const char* name() const = 0;
    virtual int parameterCount() const = 0;
    virtual const ILegacyParameter* parameterAt(int index) const = 0;
};

class ILegacyObject {
public:
    virtual ~ILegacyObject() = default;
    virtual const char* name() const = 0;
    virtual int instanceCount() const = 0;
    virtual const ILegacyInstance* instanceAt(int index) const = 0;
};

// The legacy piece model of one file.
class ILegacyPieceFile {
public:
    virtual ~ILegacyPieceFile() = default;
    virtual int objectCount() const = 0;
    virtual const ILegacyObject* objectAt(int index) const = 0;
    // The whole file as the piece details text (header line, then every line begun by a line feed).
    virtual void pieceDetailsText(QvString& out) const = 0;
};

// One older-engine instance.
class ILegacyEngine {
public:
    virtual ~ILegacyEngine() = default;
    // A new, empty legacy file (null on failure).
    virtual ILegacyPieceFile* newFile() = 0;
    // Loads piece data into the file; 1 on success.
    virtual int loadFile(ILegacyPieceFile* file, int flags, int length, const void* data) = 0;
    virtual void deleteFile(ILegacyPieceFile* file) = 0;
};

// How the import reaches the older engine. Without an installed engine no data counts as a legacy piece.
struct LegacyEngineHooks {
    // True when the data begins with one of the header texts of older piece files.
    bool (*isLegacyPieceText)(const void* data, int length) = nullptr;
    // Makes an engine instance (flags 0 here); null when memory runs out. The import deletes it.
    ILegacyEngine* (*createEngine)(int flags) = nullptr;
};
void setLegacyEngineHooks(const LegacyEngineHooks& hooks);
const LegacyEngineHooks& legacyEngineHooks();

bool isLegacyPieceText(const void* data, int length);
// False for the kind codes the import leaves out.
bool isImportableLegacyParameter(int kindCode);

// Imports a legacy piece file; returns 0 (also when the older engine cannot read the data).
int importUzdFile(Ombrile_File* document, const void* data, int length);

// "Zell UZD Import Logs" in the Documents folder.
QvString legacyImportLogFolder(QvContext* context);
// "UZD Import <local time>.txt" (time as "%d-%b-%Y %H-%M-%S" with the C locale's month names).
QvString legacyImportLogName(const struct tm& localTime);
// Creates a new, empty log file in the folder and returns its path; a name already taken gets " 2", " 3", ...
// before the extension, so that two imports within one second keep two logs. Empty when none can be made.
QvString reserveLegacyImportLog(const QvString& folder, const struct tm& localTime);
