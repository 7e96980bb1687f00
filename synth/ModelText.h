#pragma once
// Substring scanning over the byte ranges of the synth-layer texts (settings document, sample text, effects
// and network-set texts). These texts are read by position, not parsed into a tree: the readers find tags and
// attributes in spans of the raw text, and what lies between is theirs to interpret.

#include <cstdint>

class QvString;

namespace modeltext {

// First occurrence of needle that lies wholly inside [begin, end), or null.
const char* find(const char* begin, const char* end, const char* needle);
// As find, ignoring ASCII case.
const char* findNoCase(const char* begin, const char* end, const char* needle);
// True when [p, end) starts with prefix, ignoring ASCII case.
bool startsWithNoCase(const char* p, const char* end, const char* prefix);
bool isBlank(char c);

// The value after name="..." inside [begin, end): name must start the range or follow a blank, '<', '{', ';'
// or a double quote. Exact case. Points behind the opening quote, or null.
const char* findAttribute(const char* begin, const char* end, const char* name);
// The value's length up to the closing quote inside [value, end); -1 when the quote is missing.
int attributeLength(const char* value, const char* end);
// A decimal number (optional sign, digits, stops at the first other character; no digit reads as 0),
// clamped to the int32 range.
int32_t parseDecimal(const char* p, const char* end);
// The attribute's decimal value, or def when absent.
int32_t attributeInt(const char* begin, const char* end, const char* name, int32_t def);

// The network-set block of one line, "<fxms l=.. p=..>network</fxms>" (an empty body without a network),
// and the effects text's element of one line, "<fxline line=..>network</fxline>". Every writer of these
// texts appends through them, so the synth's readers always find the attributes where they look.
void appendNetworkSetBlock(QvString& out, int line, int polyphony, const char* network);
void appendEffectsLine(QvString& out, int line, const char* network);

}  // namespace modeltext
