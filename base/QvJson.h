#pragma once
// Table-driven JSON push parser: the caller feeds one byte at a time and gets one callback per syntactic event.
// It builds no tree; readers keep their own state in the callback.

#include <cstddef>
#include <cstdint>

// Event types handed to the callback.
enum JsonType : int {
    JSON_T_NONE = 0,
    JSON_T_ARRAY_BEGIN = 1,
    JSON_T_ARRAY_END = 2,
    JSON_T_OBJECT_BEGIN = 3,
    JSON_T_OBJECT_END = 4,
    JSON_T_INTEGER = 5,
    JSON_T_FLOAT = 6,
    JSON_T_NULL = 7,
    JSON_T_TRUE = 8,
    JSON_T_FALSE = 9,
    JSON_T_STRING = 10,
    JSON_T_KEY = 11,
};

// Last error left in a parser.
enum JsonError : int {
    JSON_E_NONE = 0,
    JSON_E_INVALID_CHAR = 1,
    JSON_E_INVALID_KEYWORD = 2,
    JSON_E_INVALID_ESCAPE_SEQUENCE = 3,
    JSON_E_INVALID_UNICODE_SEQUENCE = 4,
    JSON_E_INVALID_NUMBER = 5,
    JSON_E_NESTING_DEPTH_REACHED = 6,
    JSON_E_UNBALANCED_COLLECTION = 7,
    JSON_E_EXPECTED_KEY = 8,
    JSON_E_EXPECTED_COLON = 9,
    JSON_E_OUT_OF_MEMORY = 10,
};

// The value handed with an event. Texts live in the parser's buffer (NUL-terminated) and are valid only during
// the callback. Floats handled manually arrive as text and length in `str`.
union JsonValue {
    int32_t integerValue;
    double floatValue;
    struct {
        const char* value;
        size_t length;
    } str;
};

// Returning 0 stops the parse. `value` is null for events without a value.
typedef int (*JsonCallback)(void* context, int type, const JsonValue* value);

struct JsonConfig {
    JsonCallback callback;
    void* callbackContext;
    int depth;                 // maximum nesting; 0 is taken as 1, negative is unlimited
    int allowComments;         // non-zero accepts /* ... */ comments between tokens
    int handleFloatsManually;  // non-zero hands floats over as text
};

struct JsonParser;

// Zero-fills the record and sets depth 127; null is ignored.
void jsonConfigInit(JsonConfig* config);
// Null config takes the defaults. Null when memory runs out.
JsonParser* jsonParserNew(const JsonConfig* config);
// 1 while the text is acceptable so far; 0 when it is rejected or the callback stopped the parse.
// Once it answered 0 it keeps answering 0.
int jsonParserFeedChar(JsonParser* parser, int character);
// True when the text ended after a complete top-level value (or was empty); otherwise error 7 and false.
bool jsonParserDone(JsonParser* parser);
void jsonParserDelete(JsonParser* parser);
// The last error (JsonError), 0 when none.
int jsonParserGetError(const JsonParser* parser);

// Feeds the bytes of a text up to length or its first NUL byte, stops at the first rejection and checks that the
// text is complete. Answers true when all was accepted; the parser's error (0 when the callback stopped it) goes
// to errorOut when given.
bool jsonParseText(const JsonConfig* config, const char* text, size_t length, int* errorOut = nullptr);
