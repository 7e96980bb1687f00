#include "base/QvJson.h"

#include <locale.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/QvBase.h"

namespace {

// Character classes.
enum : int8_t {
    C_SPACE,
    C_WHITE,
    C_LCURB,
    C_RCURB,
    C_LSQRB,
    C_RSQRB,
    C_COLON,
    C_COMMA,
    C_QUOTE,
    C_BACKS,
    C_SLASH,
    C_PLUS,
    C_MINUS,
    C_POINT,
    C_ZERO,
    C_DIGIT,
    C_LOW_A,
    C_LOW_B,
    C_LOW_C,
    C_LOW_D,
    C_LOW_E,
    C_LOW_F,
    C_LOW_L,
    C_LOW_N,
    C_LOW_R,
    C_LOW_S,
    C_LOW_T,
    C_LOW_U,
    C_ABCDF,
    C_E,
    C_ETC,
    C_STAR,
    NR_CLASSES,
    C_INVALID = -1,
};

// States.
// clang-format off
enum : int8_t {
    GO, OK, OB, AK, CO, VA, AR, ST, ES, U1, U2, U3, U4, MI, ZE, IN, FR, E1, E2, E3,
    T1, T2, T3, F1, F2, F3, F4, N1, N2, N3, C1, C2, C3, FX, D1, D2, NR_STATES
};
// clang-format on

// Table entries below zero: rejection and actions.
enum : int8_t {
    XX = -1,  // rejected
    A_BEGIN_OBJECT = -2,
    A_BEGIN_ARRAY = -3,
    A_END_EMPTY_OBJECT = -4,
    A_END_OBJECT = -5,
    A_END_ARRAY = -6,
    A_COMMA = -7,
    A_COLON = -8,
    A_STRING_BEGIN = -9,
    A_STRING_END = -10,
    A_ESCAPE = -11,
    A_UNICODE = -12,
    A_MINUS = -13,
    A_ZERO = -14,
    A_INTEGER = -15,
    A_DECIMAL_POINT = -16,
    A_EXPONENT = -17,
    A_NULL = -18,
    A_TRUE = -19,
    A_FALSE = -20,
    A_COMMENT_BEGIN = -21,
    A_COMMENT_END = -22,
};

// Modes on the stack.
enum : int8_t { MODE_ARRAY = 1, MODE_DONE = 2, MODE_KEY = 3, MODE_OBJECT = 4 };

constexpr std::array<int8_t, 128> buildClasses() {
    std::array<int8_t, 128> c{};
    for (auto& v : c) v = C_ETC;
    for (int i = 0; i < 32; ++i) c[i] = C_INVALID;
    c['\t'] = C_WHITE;
    c['\n'] = C_WHITE;
    c['\r'] = C_WHITE;
    c[' '] = C_SPACE;
    c['{'] = C_LCURB;
    c['}'] = C_RCURB;
    c['['] = C_LSQRB;
    c[']'] = C_RSQRB;
    c[':'] = C_COLON;
    c[','] = C_COMMA;
    c['"'] = C_QUOTE;
    c['\\'] = C_BACKS;
    c['/'] = C_SLASH;
    c['+'] = C_PLUS;
    c['-'] = C_MINUS;
    c['.'] = C_POINT;
    c['0'] = C_ZERO;
    for (int i = '1'; i <= '9'; ++i) c[i] = C_DIGIT;
    c['a'] = C_LOW_A;
    c['b'] = C_LOW_B;
    c['c'] = C_LOW_C;
    c['d'] = C_LOW_D;
    c['e'] = C_LOW_E;
    c['f'] = C_LOW_F;
    c['l'] = C_LOW_L;
    c['n'] = C_LOW_N;
    c['r'] = C_LOW_R;
    c['s'] = C_LOW_S;
    c['t'] = C_LOW_T;
    c['u'] = C_LOW_U;
    for (char k : {'A', 'B', 'C', 'D', 'F'}) c[static_cast<unsigned char>(k)] = C_ABCDF;
    c['E'] = C_E;
    c['*'] = C_STAR;
    return c;
}

using Table = std::array<std::array<int8_t, NR_CLASSES>, NR_STATES>;

constexpr Table buildTable() {
    Table t{};
    for (auto& row : t)
        for (auto& e : row) e = XX;
    auto set = [&t](int s, std::initializer_list<int8_t> classes, int8_t to) {
        for (int8_t c : classes) t[s][c] = to;
    };
    const std::initializer_list<int8_t> ws = {C_SPACE, C_WHITE};
    const std::initializer_list<int8_t> digits = {C_ZERO, C_DIGIT};
    const std::initializer_list<int8_t> hex = {C_ZERO,  C_DIGIT, C_LOW_A, C_LOW_B, C_LOW_C,
                                               C_LOW_D, C_LOW_E, C_LOW_F, C_ABCDF, C_E};

    set(GO, ws, GO);
    set(GO, {C_LCURB}, A_BEGIN_OBJECT);
    set(GO, {C_LSQRB}, A_BEGIN_ARRAY);
    set(GO, {C_SLASH}, A_COMMENT_BEGIN);

    set(OK, ws, OK);
    set(OK, {C_RCURB}, A_END_OBJECT);
    set(OK, {C_RSQRB}, A_END_ARRAY);
    set(OK, {C_COMMA}, A_COMMA);
    set(OK, {C_SLASH}, A_COMMENT_BEGIN);

    set(OB, ws, OB);
    set(OB, {C_RCURB}, A_END_EMPTY_OBJECT);
    set(OB, {C_QUOTE}, A_STRING_BEGIN);
    set(OB, {C_SLASH}, A_COMMENT_BEGIN);

    set(AK, ws, AK);
    set(AK, {C_QUOTE}, A_STRING_BEGIN);
    set(AK, {C_SLASH}, A_COMMENT_BEGIN);

    set(CO, ws, CO);
    set(CO, {C_COLON}, A_COLON);
    set(CO, {C_SLASH}, A_COMMENT_BEGIN);

    for (int s : {VA, AR}) {
        set(s, ws, s);
        set(s, {C_LCURB}, A_BEGIN_OBJECT);
        set(s, {C_LSQRB}, A_BEGIN_ARRAY);
        set(s, {C_QUOTE}, A_STRING_BEGIN);
        set(s, {C_SLASH}, A_COMMENT_BEGIN);
        set(s, {C_MINUS}, A_MINUS);
        set(s, {C_ZERO}, A_ZERO);
        set(s, {C_DIGIT}, A_INTEGER);
        set(s, {C_LOW_F}, A_FALSE);
        set(s, {C_LOW_N}, A_NULL);
        set(s, {C_LOW_T}, A_TRUE);
    }
    set(AR, {C_RSQRB}, A_END_ARRAY);

    for (int c = 0; c < NR_CLASSES; ++c) t[ST][c] = ST;
    set(ST, {C_WHITE}, XX);
    set(ST, {C_QUOTE}, A_STRING_END);
    set(ST, {C_BACKS}, A_ESCAPE);

    set(ES, {C_QUOTE, C_BACKS, C_SLASH, C_LOW_B, C_LOW_F, C_LOW_N, C_LOW_R, C_LOW_T}, ST);
    set(ES, {C_LOW_U}, U1);
    set(U1, hex, U2);
    set(U2, hex, U3);
    set(U3, hex, U4);
    set(U4, hex, A_UNICODE);

    set(MI, {C_ZERO}, ZE);
    set(MI, {C_DIGIT}, IN);

    // Every state that may end a number.
    for (int s : {ZE, IN, FR, FX, E3}) {
        set(s, ws, OK);
        set(s, {C_RCURB}, A_END_OBJECT);
        set(s, {C_RSQRB}, A_END_ARRAY);
        set(s, {C_COMMA}, A_COMMA);
    }
    for (int s : {ZE, IN, FR}) set(s, {C_SLASH}, A_COMMENT_BEGIN);
    set(ZE, {C_POINT}, A_DECIMAL_POINT);
    set(IN, {C_POINT}, A_DECIMAL_POINT);
    set(IN, digits, IN);
    set(IN, {C_LOW_E, C_E}, A_EXPONENT);
    set(FR, digits, FR);
    set(FR, {C_LOW_E, C_E}, E1);
    set(FX, digits, FR);
    set(FX, {C_LOW_E, C_E}, E1);
    set(E1, {C_PLUS, C_MINUS}, E2);
    set(E1, digits, E3);
    set(E2, digits, E3);
    set(E3, digits, E3);

    // A comment may not cut a keyword short: "tru/**/" is no "true".
    set(T1, {C_LOW_R}, T2);
    set(T2, {C_LOW_U}, T3);
    set(T3, {C_LOW_E}, OK);
    set(F1, {C_LOW_A}, F2);
    set(F2, {C_LOW_L}, F3);
    set(F3, {C_LOW_S}, F4);
    set(F4, {C_LOW_E}, OK);
    set(N1, {C_LOW_U}, N2);
    set(N2, {C_LOW_L}, N3);
    set(N3, {C_LOW_L}, OK);

    set(C1, {C_STAR}, C2);
    for (int c = 0; c < NR_CLASSES; ++c) t[C2][c] = C2;
    set(C2, {C_STAR}, C3);
    for (int c = 0; c < NR_CLASSES; ++c) t[C3][c] = C2;
    set(C3, {C_SLASH}, A_COMMENT_END);
    set(C3, {C_STAR}, C3);

    set(D1, {C_BACKS}, D2);
    set(D2, {C_LOW_U}, U1);
    return t;
}

constexpr std::array<int8_t, 128> kClasses = buildClasses();
constexpr Table kTable = buildTable();

constexpr size_t kBuiltinBuffer = 3500;
constexpr size_t kBuiltinStack = 128;

// Numbers are always read with '.' as the decimal point, whatever locale the process runs in.
locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

int errorByState(int state, int c) {
    switch (state) {
        case GO:
            return (c == '{' || c == '}' || c == '[' || c == ']') ? JSON_E_UNBALANCED_COLLECTION : JSON_E_INVALID_CHAR;
        case OB:
        case AK:
            return JSON_E_EXPECTED_KEY;
        case CO:
            return JSON_E_EXPECTED_COLON;
        case AR:
            return JSON_E_UNBALANCED_COLLECTION;
        case U1:
        case U2:
        case U3:
        case U4:
        case D1:
        case D2:
            return JSON_E_INVALID_UNICODE_SEQUENCE;
        case MI:
        case ZE:
        case IN:
        case FR:
        case E1:
        case E2:
        case E3:
            return JSON_E_INVALID_NUMBER;
        case T1:
        case T2:
        case T3:
        case F1:
        case F2:
        case F3:
        case F4:
        case N1:
        case N2:
        case N3:
            return JSON_E_INVALID_KEYWORD;
        default:
            return JSON_E_INVALID_CHAR;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

struct JsonParser {
    JsonCallback callback = nullptr;
    void* callbackContext = nullptr;
    int8_t state = GO;
    int8_t beforeCommentState = GO;
    int8_t type = JSON_T_NONE;
    bool escaped = false;
    bool comment = false;
    bool allowComments = false;
    bool handleFloatsManually = false;
    bool stopped = false;
    uint16_t utf16HighSurrogate = 0;
    int theChar = 0;
    int error = JSON_E_NONE;
    int depth = 127;

    int8_t* stack = stackBuiltin;
    size_t stackCapacity = 0;
    size_t stackLimit = 0;  // 0 = unlimited
    ptrdiff_t top = -1;

    char* buffer = bufferBuiltin;
    size_t bufferCapacity = kBuiltinBuffer;
    size_t count = 0;

    int8_t stackBuiltin[kBuiltinStack];
    char bufferBuiltin[kBuiltinBuffer];

    ~JsonParser() {
        if (stack != stackBuiltin) qvFree(stack);
        if (buffer != bufferBuiltin) qvFree(buffer);
    }

    bool fail(int code) {
        error = code;
        stopped = true;
        return false;
    }

    bool push(int8_t mode) {
        size_t next = static_cast<size_t>(top + 1);
        if (next >= stackCapacity) {
            if (stackLimit != 0 && next >= stackLimit) return fail(JSON_E_NESTING_DEPTH_REACHED);
            size_t grown = stackCapacity * 2;
            if (stackLimit != 0 && grown > stackLimit) grown = stackLimit;
            auto* bigger = static_cast<int8_t*>(qvMalloc(grown));
            if (!bigger) return fail(JSON_E_OUT_OF_MEMORY);
            std::memcpy(bigger, stack, stackCapacity);
            if (stack != stackBuiltin) qvFree(stack);
            stack = bigger;
            stackCapacity = grown;
        }
        top = static_cast<ptrdiff_t>(next);
        stack[top] = mode;
        return true;
    }

    bool pop(int8_t mode) {
        if (top < 0 || stack[top] != mode) return fail(JSON_E_UNBALANCED_COLLECTION);
        --top;
        return true;
    }

    int8_t topMode() const { return top >= 0 ? stack[top] : 0; }

    bool growBuffer() {
        if (bufferCapacity > SIZE_MAX / 2) return fail(JSON_E_OUT_OF_MEMORY);
        size_t grown = bufferCapacity * 2;
        auto* bigger = static_cast<char*>(qvMalloc(grown));
        if (!bigger) return fail(JSON_E_OUT_OF_MEMORY);
        std::memcpy(bigger, buffer, count + 1);
        if (buffer != bufferBuiltin) qvFree(buffer);
        buffer = bigger;
        bufferCapacity = grown;
        return true;
    }

    void append(char c) {
        buffer[count++] = c;
        buffer[count] = 0;
    }
    void dropLast() {
        if (count > 0) buffer[--count] = 0;
    }
    void clearBuffer() {
        count = 0;
        buffer[0] = 0;
    }

    bool call(int t, const JsonValue* v) {
        if (callback && !callback(callbackContext, t, v)) {
            stopped = true;
            return false;
        }
        return true;
    }

    bool emit() {
        bool ok = true;
        if (callback && type != JSON_T_NONE) {
            JsonValue v;
            const JsonValue* arg = nullptr;
            switch (type) {
                case JSON_T_INTEGER: {
                    long long n = strtoll_l(buffer, nullptr, 10, cLocale());
                    if (n > INT32_MAX) n = INT32_MAX;
                    if (n < INT32_MIN) n = INT32_MIN;
                    v.integerValue = static_cast<int32_t>(n);
                    arg = &v;
                    break;
                }
                case JSON_T_FLOAT:
                    if (handleFloatsManually) {
                        // Blanks that followed the number were collected with it.
                        size_t n = count;
                        while (n > 0 && (buffer[n - 1] == ' ' || buffer[n - 1] == '\t' || buffer[n - 1] == '\n' ||
                                         buffer[n - 1] == '\r'))
                            --n;
                        buffer[n] = 0;
                        count = n;
                        v.str.value = buffer;
                        v.str.length = n;
                    } else {
                        v.floatValue = strtod_l(buffer, nullptr, cLocale());
                    }
                    arg = &v;
                    break;
                case JSON_T_STRING:
                    v.str.value = buffer;
                    v.str.length = count;
                    arg = &v;
                    break;
                default:
                    break;
            }
            ok = call(type, arg);
        }
        clearBuffer();
        return ok;
    }

    // Called with the escaped flag set; the backslash is the last byte of the buffer.
    bool decodeEscape(int c) {
        escaped = false;
        dropLast();
        switch (c) {
            case '"':
            case '\\':
            case '/':
                append(static_cast<char>(c));
                return true;
            case 'b':
                append('\b');
                return true;
            case 'f':
                append('\f');
                return true;
            case 'n':
                append('\n');
                return true;
            case 'r':
                append('\r');
                return true;
            case 't':
                append('\t');
                return true;
            case 'u':
                append('\\');
                append('u');
                return true;
            default:
                return fail(JSON_E_INVALID_ESCAPE_SEQUENCE);
        }
    }

    bool decodeUnicode() {
        if (count < 6) return fail(JSON_E_INVALID_UNICODE_SEQUENCE);
        unsigned u = 0;
        for (size_t i = count - 4; i < count; ++i) {
            int h = hexValue(buffer[i]);
            if (h < 0) return fail(JSON_E_INVALID_UNICODE_SEQUENCE);
            u = (u << 4) | static_cast<unsigned>(h);
        }
        count -= 6;
        buffer[count] = 0;
        uint32_t cp;
        if (utf16HighSurrogate) {
            if (u < 0xDC00 || u > 0xDFFF) return fail(JSON_E_INVALID_UNICODE_SEQUENCE);
            cp = 0x10000u + ((utf16HighSurrogate - 0xD800u) << 10) + (u - 0xDC00u);
            utf16HighSurrogate = 0;
        } else if (u >= 0xD800 && u <= 0xDBFF) {
            utf16HighSurrogate = static_cast<uint16_t>(u);
            return true;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return fail(JSON_E_INVALID_UNICODE_SEQUENCE);
        } else {
            cp = u;
        }
        if (cp < 0x80) {
            append(static_cast<char>(cp));
        } else if (cp < 0x800) {
            append(static_cast<char>(0xC0 | (cp >> 6)));
            append(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            append(static_cast<char>(0xE0 | (cp >> 12)));
            append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            append(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            append(static_cast<char>(0xF0 | (cp >> 18)));
            append(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            append(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            append(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        return true;
    }

    bool closeCollection(int8_t mode, int event) {
        dropLast();
        // Check the nesting first so that a mismatched bracket delivers no event.
        if (topMode() != mode) return fail(JSON_E_UNBALANCED_COLLECTION);
        if (!emit()) return false;
        if (!call(event, nullptr)) return false;
        --top;
        type = JSON_T_NONE;
        state = OK;
        return true;
    }

    bool act(int8_t action) {
        switch (action) {
            case A_BEGIN_OBJECT:
                dropLast();
                if (!push(MODE_KEY)) return false;
                if (!call(JSON_T_OBJECT_BEGIN, nullptr)) return false;
                state = OB;
                return true;
            case A_BEGIN_ARRAY:
                dropLast();
                if (!push(MODE_ARRAY)) return false;
                if (!call(JSON_T_ARRAY_BEGIN, nullptr)) return false;
                state = AR;
                return true;
            case A_END_EMPTY_OBJECT:
                clearBuffer();
                if (topMode() != MODE_KEY) return fail(JSON_E_UNBALANCED_COLLECTION);
                if (!call(JSON_T_OBJECT_END, nullptr)) return false;
                --top;
                state = OK;
                return true;
            case A_END_OBJECT:
                return closeCollection(MODE_OBJECT, JSON_T_OBJECT_END);
            case A_END_ARRAY:
                return closeCollection(MODE_ARRAY, JSON_T_ARRAY_END);
            case A_COMMA:
                dropLast();
                if (!emit()) return false;
                switch (topMode()) {
                    case MODE_OBJECT:
                        --top;
                        if (!push(MODE_KEY)) return false;
                        state = AK;
                        break;
                    case MODE_ARRAY:
                        state = VA;
                        break;
                    default:
                        return fail(JSON_E_INVALID_CHAR);
                }
                type = JSON_T_NONE;
                return true;
            case A_COLON:
                dropLast();
                if (!pop(MODE_KEY) || !push(MODE_OBJECT)) return false;
                state = VA;
                return true;
            case A_STRING_BEGIN:
                clearBuffer();
                type = JSON_T_STRING;
                state = ST;
                return true;
            case A_STRING_END:
                dropLast();
                switch (topMode()) {
                    case MODE_KEY: {
                        type = JSON_T_NONE;
                        state = CO;
                        JsonValue v;
                        v.str.value = buffer;
                        v.str.length = count;
                        if (!call(JSON_T_KEY, &v)) return false;
                        clearBuffer();
                        return true;
                    }
                    case MODE_ARRAY:
                    case MODE_OBJECT:
                        if (!emit()) return false;
                        type = JSON_T_NONE;
                        state = OK;
                        return true;
                    default:
                        return fail(JSON_E_INVALID_CHAR);
                }
            case A_ESCAPE:
                escaped = true;
                state = ES;
                return true;
            case A_UNICODE:
                if (!decodeUnicode()) return false;
                state = utf16HighSurrogate ? D1 : ST;
                return true;
            case A_MINUS:
                type = JSON_T_INTEGER;
                state = MI;
                return true;
            case A_ZERO:
                type = JSON_T_INTEGER;
                state = ZE;
                return true;
            case A_INTEGER:
                type = JSON_T_INTEGER;
                state = IN;
                return true;
            case A_DECIMAL_POINT:
                type = JSON_T_FLOAT;
                state = FX;
                return true;
            case A_EXPONENT:
                type = JSON_T_FLOAT;
                state = E1;
                return true;
            case A_NULL:
                type = JSON_T_NULL;
                state = N1;
                return true;
            case A_TRUE:
                type = JSON_T_TRUE;
                state = T1;
                return true;
            case A_FALSE:
                type = JSON_T_FALSE;
                state = F1;
                return true;
            case A_COMMENT_BEGIN: {
                if (!allowComments) return fail(errorByState(state, theChar));
                dropLast();
                if (!emit()) return false;
                int8_t mode = topMode();
                if (mode == MODE_ARRAY || mode == MODE_OBJECT)
                    beforeCommentState = (state == VA || state == AR) ? state : static_cast<int8_t>(OK);
                else
                    beforeCommentState = state;
                type = JSON_T_NONE;
                comment = true;
                state = C1;
                return true;
            }
            case A_COMMENT_END:
                comment = false;
                state = beforeCommentState;
                return true;
            default:
                return fail(JSON_E_INVALID_CHAR);
        }
    }
};

void jsonConfigInit(JsonConfig* config) {
    if (!config) return;
    std::memset(config, 0, sizeof(*config));
    config->depth = 127;
}

JsonParser* jsonParserNew(const JsonConfig* config) {
    JsonConfig defaults;
    jsonConfigInit(&defaults);
    if (!config) config = &defaults;
    auto* p = new (std::nothrow) JsonParser;
    if (!p) return nullptr;
    p->callback = config->callback;
    p->callbackContext = config->callbackContext;
    p->allowComments = config->allowComments != 0;
    p->handleFloatsManually = config->handleFloatsManually != 0;
    p->depth = config->depth == 0 ? 1 : config->depth;
    if (p->depth < 0) {
        p->stackLimit = 0;
        p->stackCapacity = kBuiltinStack;
    } else {
        // The bottom marker plus depth levels; a large limit grows toward it instead of being allocated at once.
        p->stackLimit = static_cast<size_t>(p->depth) + 1;
        p->stackCapacity = p->stackLimit < kBuiltinStack ? p->stackLimit : kBuiltinStack;
    }
    p->bufferBuiltin[0] = 0;
    p->push(MODE_DONE);
    return p;
}

int jsonParserFeedChar(JsonParser* p, int c) {
    if (!p || p->stopped) return 0;
    p->theChar = c;
    if (c < 0 || c > 255) return p->fail(JSON_E_INVALID_CHAR);
    int8_t cls = c < 128 ? kClasses[c] : static_cast<int8_t>(C_ETC);
    if (cls == C_INVALID) return p->fail(errorByState(p->state, c));

    if (p->count + 2 > p->bufferCapacity && !p->growBuffer()) return 0;
    if (p->escaped) {
        if (!p->decodeEscape(c)) return 0;
    } else if (!p->comment && (p->type != JSON_T_NONE || (cls != C_SPACE && cls != C_WHITE))) {
        p->append(static_cast<char>(c));
    }

    int8_t next = kTable[p->state][cls];
    if (next >= 0) {
        p->state = next;
        return 1;
    }
    if (next == XX) return p->fail(errorByState(p->state, c));
    return p->act(next) ? 1 : 0;
}

bool jsonParserDone(JsonParser* p) {
    if (!p) return false;
    if ((p->state == OK || p->state == GO) && p->top == 0 && p->stack[0] == MODE_DONE) return true;
    p->error = JSON_E_UNBALANCED_COLLECTION;
    return false;
}

void jsonParserDelete(JsonParser* p) {
    delete p;
}

int jsonParserGetError(const JsonParser* p) {
    return p ? p->error : JSON_E_NONE;
}

bool jsonParseText(const JsonConfig* config, const char* text, size_t length, int* errorOut) {
    JsonParser* p = jsonParserNew(config);
    if (!p) {
        if (errorOut) *errorOut = JSON_E_OUT_OF_MEMORY;
        return false;
    }
    bool ok = true;
    for (size_t i = 0; text && i < length && text[i] != 0; ++i) {
        if (!jsonParserFeedChar(p, static_cast<unsigned char>(text[i]))) {
            ok = false;
            break;
        }
    }
    if (ok) ok = jsonParserDone(p);
    if (errorOut) *errorOut = p->error;
    jsonParserDelete(p);
    return ok;
}
