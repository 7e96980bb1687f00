#pragma once
// The long XML form of a piece document and the clipboard texts that carry one instance or one value between
// editors. Both are written by hand and read with the attribute-text scanners: the readers only need to read
// what the writers produce.

#include "base/QvString.h"

class QvStream;
class Ombrile_File;
class Ombrile_File_Object;
class Ombrile_File_ObjectInstance;
class Ombrile_File_Parameter;
class Ombrile_File_ParameterInstance;

// The document layout; with json set the compact JSON form instead. Returns true.
bool writePieceXml(Ombrile_File* document, QvStream* stream, bool json);
// One instance (objinst element, or JSON instance object).
bool writeInstanceXml(Ombrile_File_ObjectInstance* instance, QvStream* stream, bool json);
// A param element holding the value (or, for JSON, the bare id,value pair when it differs from the default).
bool writeParameterXml(Ombrile_File_ParameterInstance* value, QvStream* stream, bool json);
// A parinst line, or a JSON pair preceded by "," when *count is above 0. *count counts what was written.
bool writeValueXml(Ombrile_File_ParameterInstance* value, QvStream* stream, int* count, bool json);

// The text of a value as the file forms write it (formatted numbers and envelopes, the unit text mended).
QvString pieceValueTextForWriting(Ombrile_File_ParameterInstance* value);
// The same without a copy: the stored text, a constant, or the numbers or envelope formatted into the buffer
// (kPieceValueFormatBufferSize bytes), whichever the value needs. Never null.
inline constexpr size_t kPieceValueFormatBufferSize = 1000;
const char* pieceValueTextForWriting(Ombrile_File_ParameterInstance* value, char* buffer);

// Reads the document layout into an empty document: 0, or -1 at the first missing object element (what was
// read before stays).
int readPieceXml(Ombrile_File* document, const char* text, int length);
// Adds one instance from an objinst element of length bytes; the new instance, or null without an id.
Ombrile_File_ObjectInstance* readObjinst(Ombrile_File_Object* object, const char* text, int length,
                                         Ombrile_File_ObjectInstance* after);

// The clipboard text of an instance or of a value: into *outText, or onto the system clipboard when outText is
// null. False only when the text cannot be built.
bool copyInstanceToClipboard(Ombrile_File_ObjectInstance* instance, QvString* outText);
bool copyValueToClipboard(Ombrile_File_ParameterInstance* value, QvString* outText);

// 0 not a piece clipboard text; 1 an instance (type and *name = the instance name as written); 2 a value (type =
// the parameter's object type, parameterId, *name = the parameter's full name). Any pointer may be null.
int classifyClipboardText(const char* text, int* type, int* parameterId, QvString* name);
// Classifies the system clipboard; true for kinds 1 and 2.
bool queryClipboard(QvString* outName, int* kind, int* type, int* parameterId);

// Sets the value from a value clipboard text of its own parameter; true when pasted.
bool pasteValue(Ombrile_File_ParameterInstance* value, const char* text);
// Adds the instance of an instance clipboard text after `after`; the new instance or null.
Ombrile_File_ObjectInstance* pasteInstance(Ombrile_File* document, const char* text,
                                           Ombrile_File_ObjectInstance* after);
