#pragma once
// The compact JSON form of a piece document and its share URL. Only values that differ from their defaults are
// written, as pairs of parameter id and value; most values are numbers indexing the value-text table or the
// instances of a type.

#include <cstdint>
#include <vector>

#include "base/QvJson.h"
#include "base/QvString.h"

class QvStream;
class Ombrile_File;
class Ombrile_File_Object;
class Ombrile_File_ObjectInstance;
class Ombrile_File_Parameter;
class Ombrile_File_ParameterInstance;

// "http://" + the compositions host + "/?obk2".
const char* pieceShareUrlPrefix();

// A reference value read as an index; resolved once the whole text is read, since a voice may name a rule that
// comes later in the text.
class ObjectNameParameterLookUp {
public:
    ObjectNameParameterLookUp(Ombrile_File* document, int objectType, Ombrile_File_Parameter* parameter, int index,
                              Ombrile_File_ParameterInstance* value = nullptr);
    virtual ~ObjectNameParameterLookUp() = default;
    // Sets the value read (the parameter's first value when none was recorded) to the name of the instance at
    // the index (-1 read as 0); false when the type has no such instance.
    virtual bool resolve();
    // The same against the type's instances in list order, gathered by the caller.
    bool resolveAmong(const std::vector<Ombrile_File_ObjectInstance*>& instances);

    Ombrile_File* document;
    int objectType;
    Ombrile_File_Parameter* parameter;
    int index;
    Ombrile_File_ParameterInstance* value;
};

class Ombrile_JsonParser {
public:
    Ombrile_JsonParser(Ombrile_File* document, const char* text, int length);
    virtual ~Ombrile_JsonParser();
    Ombrile_JsonParser(const Ombrile_JsonParser&) = delete;
    Ombrile_JsonParser& operator=(const Ombrile_JsonParser&) = delete;

    bool isOk() const { return ok; }
    static int parserCallback(void* context, int type, const JsonValue* value);

private:
    int onEvent(int type, const JsonValue* value);
    void onKey(const char* key, size_t length);
    bool onInteger(int n);
    void onString(const char* text, size_t length);

    Ombrile_File* document;
    bool ok = true;
    bool keySeen = false;
    int depth = 0;
    int currentType = 0;
    Ombrile_File_Object* currentObject = nullptr;
    Ombrile_File_ObjectInstance* currentInstance = nullptr;
    Ombrile_File_ObjectInstance* previousInstance = nullptr;
    bool expectId = true;
    int currentId = 0;
    const void* currentRow = nullptr;
    int currentKind = 0;
    Ombrile_File_Parameter* currentParameter = nullptr;
    std::vector<ObjectNameParameterLookUp*> pending;
};

// The JSON pieces behind writePieceXml and friends with their json flag set.
bool writePieceJson(Ombrile_File* document, QvStream* stream);
bool writeInstanceJson(Ombrile_File_ObjectInstance* instance, QvStream* stream);
// One "id,value" pair, preceded by "," when *count is above 0; nothing for a value equal to its default.
bool writeValueJson(Ombrile_File_ParameterInstance* value, QvStream* stream, int* count);

// The JSON form as a new NUL-terminated block (qvFree), its length in *length; null when memory runs out.
char* makePieceJsonText(Ombrile_File* document, int* length);
// The share URL written to the stream; false when the zip cannot be made.
bool writePieceUrlForm(Ombrile_File* document, QvStream* stream);
// The share URL as a new block (qvFree), or null.
char* makePieceUrlText(Ombrile_File* document, int* length);
bool pieceUrlTextToString(Ombrile_File* document, QvString& out);
