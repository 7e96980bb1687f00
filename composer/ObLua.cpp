#include "composer/ObLua.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "base/QvString.h"
#include "composer/ObComposer.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRuntimeClass.h"
#include "composer/ObTime.h"
#include "composer/ObVoice.h"
#include "dsp/FixedMath.h"
#include "piece/OmbrileFile.h"
#include "piece/PieceParameterTable.h"
#include "composer/VoiceComposedNote.h"

namespace {

constexpr size_t kSlabBytes = size_t(64) << 10;
constexpr size_t kBlockAlign = 16;
constexpr size_t kLargestSmallClass = 256;
constexpr size_t kLargestClass = 8192;
// The count hook fires every this many instructions; once the budget is spent it fires on every instruction, so
// that a script which catches the error with pcall is stopped at its next instruction outside the pcall.
constexpr int kHookStride = 1000;

// Size class of a block size; -1 for sizes the general allocator serves.
int sizeClass(size_t size) {
    if (size <= kLargestSmallClass) return static_cast<int>((size + 15) / 16) - (size == 0 ? 0 : 1);
    if (size > kLargestClass) return -1;
    int c = 16;
    size_t s = 512;
    while (s < size) {
        s <<= 1;
        ++c;
    }
    return c;
}

size_t classBytes(int c) {
    if (c < 16) return static_cast<size_t>(c + 1) * 16;
    return size_t(512) << (c - 16);
}

// ASCII case-insensitive search; the offset of the first match or -1.
long findNoCase(const char* text, const char* word) {
    const size_t n = std::strlen(word);
    if (!text || n == 0) return -1;
    for (const char* p = text; *p; ++p) {
        size_t i = 0;
        while (i < n && p[i] &&
               std::tolower(static_cast<unsigned char>(p[i])) == std::tolower(static_cast<unsigned char>(word[i])))
            ++i;
        if (i == n) return p - text;
    }
    return -1;
}

int clampInt(int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<int64_t>(v, lo, hi));
}

// A Lua number to an int without the undefined cast of an out-of-range double.
int numberToInt(lua_Number n) {
    return truncateToInt32(n);
}

bool isBinaryChunk(const char* data, size_t length) {
    return length > 0 && data[0] == LUA_SIGNATURE[0];
}

}  // namespace

// ---- Engine ----

QvLuaEngine::QvLuaEngine() {
    openState();
}

QvLuaEngine::~QvLuaEngine() {
    closeState();
}

void QvLuaEngine::closeState() {
    if (state) {
        lua_close(state);
        state = nullptr;
    }
    releaseSlabs();
    memoryUsed = 0;
}

void QvLuaEngine::releaseSlabs() {
    while (slabs) {
        Slab* next = slabs->next;
        std::free(slabs);
        slabs = next;
    }
    std::fill(std::begin(freeLists), std::end(freeLists), nullptr);
    slabCursor = slabEnd = nullptr;
}

void* QvLuaEngine::blockAlloc(size_t size) {
    const int c = sizeClass(size);
    if (c < 0) {
        ++slabCount;
        return std::malloc(size);
    }
    if (FreeBlock* b = freeLists[c]) {
        freeLists[c] = b->next;
        return b;
    }
    const size_t bytes = classBytes(c);
    if (!slabCursor || static_cast<size_t>(slabEnd - slabCursor) < bytes) {
        // The tail of the old slab is handed to the free lists of the classes it still fits.
        while (slabCursor && static_cast<size_t>(slabEnd - slabCursor) >= kBlockAlign) {
            size_t left = static_cast<size_t>(slabEnd - slabCursor);
            int t = sizeClass(std::min(left, kLargestClass));
            if (classBytes(t) > left) --t;
            auto* b = reinterpret_cast<FreeBlock*>(slabCursor);
            b->next = freeLists[t];
            freeLists[t] = b;
            slabCursor += classBytes(t);
        }
        auto* slab = static_cast<Slab*>(std::malloc(kSlabBytes));
        if (!slab) return nullptr;
        ++slabCount;
        slab->next = slabs;
        slabs = slab;
        slabCursor = reinterpret_cast<char*>(slab) + kBlockAlign;
        slabEnd = reinterpret_cast<char*>(slab) + kSlabBytes;
    }
    void* block = slabCursor;
    slabCursor += bytes;
    return block;
}

void QvLuaEngine::blockFree(void* block, size_t size) {
    if (!block) return;
    const int c = sizeClass(size);
    if (c < 0) {
        std::free(block);
        return;
    }
    auto* b = static_cast<FreeBlock*>(block);
    b->next = freeLists[c];
    freeLists[c] = b;
}

void* QvLuaEngine::allocate(void* userData, void* block, size_t oldSize, size_t newSize) {
    auto* self = static_cast<QvLuaEngine*>(userData);
    if (!block) oldSize = 0;
    if (newSize == 0) {
        self->blockFree(block, oldSize);
        self->memoryUsed -= std::min(self->memoryUsed, oldSize);
        return nullptr;
    }
    // Lua relies on shrinking never failing; only growth is refused at the cap.
    if (newSize > oldSize && self->memoryUsed - std::min(self->memoryUsed, oldSize) + newSize > self->memoryCap)
        return nullptr;
    // Inside a call every growth also spends the call's allocation budget (only there: the collections that
    // run between calls must never fail).
    if (newSize > oldSize && self->callDepth > 0) {
        const size_t growth = newSize - oldSize;
        if (growth > self->allocationLeft) return nullptr;
        self->allocationLeft -= growth;
    }
    const int oldClass = block ? sizeClass(oldSize) : -2;
    const int newClass = sizeClass(newSize);
    void* result;
    if (block && oldClass == newClass && newClass >= 0) {
        result = block;
    } else if (block && oldClass < 0 && newClass < 0) {
        result = std::realloc(block, newSize);
        if (!result) return nullptr;
    } else {
        result = self->blockAlloc(newSize);
        if (!result) {
            // A shrink that cannot get a smaller block keeps the old one, which is large enough.
            if (block && newSize <= oldSize) return block;
            return nullptr;
        }
        if (block) {
            std::memcpy(result, block, std::min(oldSize, newSize));
            self->blockFree(block, oldSize);
        }
    }
    self->memoryUsed = self->memoryUsed - std::min(self->memoryUsed, oldSize) + newSize;
    return result;
}

namespace {

int64_t steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

void QvLuaEngine::countHook(lua_State* L, lua_Debug* debug) {
    (void)debug;
    QvLuaEngine* self = fromState(L);
    if (!self) return;
    self->instructionsLeft -= kHookStride;
    if (self->instructionsLeft > 0 && steadyNowNs() > self->deadlineNs) self->instructionsLeft = 0;
    if (self->instructionsLeft <= 0) {
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
        luaL_error(L, "%s", kBudgetMessage);
    }
}

void QvLuaEngine::chargeWork(lua_State* L, uint64_t units) {
    QvLuaEngine* self = fromState(L);
    if (!self || self->callDepth == 0) return;
    const uint64_t left = self->instructionsLeft > 0 ? static_cast<uint64_t>(self->instructionsLeft) : 0;
    self->instructionsLeft = units >= left ? 0 : static_cast<int64_t>(left - units);
    if (self->instructionsLeft > 0 && steadyNowNs() > self->deadlineNs) self->instructionsLeft = 0;
    if (self->instructionsLeft <= 0) {
        lua_sethook(L, countHook, LUA_MASKCOUNT, 1);
        luaL_error(L, "%s", kBudgetMessage);
    }
}

void QvLuaEngine::armBudget() {
    instructionsLeft = instructionBudget;
    allocationLeft = allocationBudget;
    deadlineNs = steadyNowNs() + timeBudgetMs * 1000000;
    lua_sethook(state, countHook, LUA_MASKCOUNT, kHookStride);
}

QvLuaEngine* QvLuaEngine::fromState(lua_State* L) {
    // The engine is the state's allocator argument: no script can reach or replace it.
    void* userData = nullptr;
    if (!L || lua_getallocf(L, &userData) != &QvLuaEngine::allocate) return nullptr;
    return static_cast<QvLuaEngine*>(userData);
}

namespace {

int luaPrint(lua_State* L) {
    QvLuaEngine* engine = QvLuaEngine::fromState(L);
    if (!engine) return 0;
    const int n = lua_gettop(L);
    luaL_checkstack(L, 2 * n + 4, "too many arguments to 'print'");
    lua_getglobal(L, "tostring");
    const int tostringIndex = n + 1;
    int pieces = 0;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) {
            lua_pushliteral(L, "\t");
            ++pieces;
        }
        lua_pushvalue(L, tostringIndex);
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        if (!lua_isstring(L, -1)) return luaL_error(L, "'tostring' must return a string to 'print'");
        ++pieces;
    }
    lua_pushliteral(L, "\n");
    lua_concat(L, pieces + 1);
    engine->print(lua_tostring(L, -1));
    return 0;
}

int luaLoadString(lua_State* L) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const char* chunkName = luaL_optstring(L, 2, s);
    // Compiling reads the whole text in C (a long comment allocates nothing on the way).
    QvLuaEngine::chargeWork(L, length / 8 + 1);
    if (isBinaryChunk(s, length)) {
        lua_pushnil(L);
        lua_pushliteral(L, "precompiled chunks are not accepted");
        return 2;
    }
    if (luaL_loadbuffer(L, s, length, chunkName) == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// The reader of load: calls the script's function for each piece and refuses a precompiled first piece.
struct LoadReader {
    lua_State* L;
    bool first = true;
    bool refused = false;
};

const char* loadReaderPiece(lua_State* L, void* data, size_t* size) {
    auto* reader = static_cast<LoadReader*>(data);
    luaL_checkstack(L, 2, "too many nested functions");
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
        *size = 0;
        return nullptr;
    }
    if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
    lua_replace(L, 3);  // keeps the piece alive while the parser reads it
    const char* s = lua_tolstring(L, 3, size);
    QvLuaEngine::chargeWork(L, *size / 8 + 1);
    if (reader->first && *size > 0) {
        reader->first = false;
        if (isBinaryChunk(s, *size)) {
            reader->refused = true;
            *size = 0;
            return nullptr;
        }
    }
    return s;
}

int luaLoad(lua_State* L) {
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    lua_settop(L, 3);
    LoadReader reader{L};
    const int status = lua_load(L, loadReaderPiece, &reader, chunkName);
    if (reader.refused) {
        lua_settop(L, 3);
        lua_pushnil(L);
        lua_pushliteral(L, "precompiled chunks are not accepted");
        return 2;
    }
    if (status == 0) return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// The library's xpcall calls the handler at the point of the error, inside the error's own unwinding; when the
// count hook raised that error the hooks stay off until the protected call returns, so a looping handler would
// never be stopped. Here the call unwinds first and the handler then runs as ordinary code, under the budget
// like any other. The handler gets the error value and its first result is returned after false; a handler that
// fails gives its own error instead (a spent budget then ends the caller at its next instruction).
int luaXpcall(lua_State* L) {
    luaL_checkany(L, 2);
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    if (lua_pcall(L, 0, LUA_MULTRET, 0) == 0) {
        lua_pushboolean(L, 1);
        lua_replace(L, 2);
        return lua_gettop(L) - 1;
    }
    if (!lua_isfunction(L, 2)) {
        lua_pushboolean(L, 0);
        lua_pushliteral(L, "error in error handling");
        return 2;
    }
    lua_pushvalue(L, 2);
    lua_insert(L, 3);
    lua_pcall(L, 1, 1, 0);
    lua_pushboolean(L, 0);
    lua_insert(L, 3);
    return 2;
}

int luaObjGetCount(lua_State* L) {
    lua_pushnumber(L, 42);
    return 1;
}

int luaopenOmbrile(lua_State* L) {
    static const luaL_Reg functions[] = {{"objgetcount", luaObjGetCount}, {nullptr, nullptr}};
    luaL_register(L, "ombrile", functions);
    return 1;
}

// ---- Pattern guard ----
// The library's pattern matcher backtracks inside C, where the instruction hook never fires, so a pattern like
// ".-.-.-.-b" over a long text would hold the audio thread for minutes. Before each match the guard bounds the
// work: every backtracking item (a quantified single-character item, %b, %f) may try each subject position, so
// an item count k over n characters costs about n^k steps per start, and a search that is not anchored with '^'
// tries n + 1 starts. A call above the bound fails with an error before any matching starts.

constexpr uint64_t kPatternWorkLimit = 100'000'000;
constexpr const char* kPatternMessage = "pattern too costly";

// a * b, saturating at kPatternWorkLimit + 1.
uint64_t saturatingProduct(uint64_t a, uint64_t b) {
    constexpr uint64_t cap = kPatternWorkLimit + 1;
    if (a == 0 || b == 0) return 0;
    if (a >= cap || b >= cap || a > cap / b) return cap;
    return std::min(a * b, cap);
}

struct PatternShape {
    int backtrackingItems = 0;
    bool anchored = false;
};

// The end of the set that starts at p ('[' at p), or `end` when it is not closed.
const char* setEnd(const char* p, const char* end) {
    ++p;
    if (p < end && *p == '^') ++p;
    // The first character of a set is a member even when it is ']'.
    do {
        if (p >= end) return end;
        if (*p++ == '%') {
            if (p >= end) return end;
            ++p;
        }
    } while (p < end && *p != ']');
    return p < end ? p + 1 : end;
}

// Counts the items of a pattern that make the matcher backtrack. A malformed pattern is counted as far as it
// reads; the library raises its own error for it.
PatternShape patternShape(const char* p, size_t length, bool anchorAllowed) {
    PatternShape shape;
    const char* end = p + length;
    if (anchorAllowed && p < end && *p == '^') {
        shape.anchored = true;
        ++p;
    }
    while (p < end) {
        const char* itemEnd;
        switch (*p) {
            case '(':
            case ')':
                ++p;
                continue;
            case '%':
                if (p + 1 >= end) return shape;
                if (p[1] == 'b') {
                    ++shape.backtrackingItems;
                    p = end - p > 4 ? p + 4 : end;
                    continue;
                }
                if (p[1] == 'f') {
                    ++shape.backtrackingItems;
                    p += 2;
                    p = p < end && *p == '[' ? setEnd(p, end) : p;
                    continue;
                }
                if (p[1] >= '0' && p[1] <= '9') {  // a back reference takes no quantifier
                    p += 2;
                    continue;
                }
                itemEnd = p + 2;
                break;
            case '[':
                itemEnd = setEnd(p, end);
                break;
            default:
                itemEnd = p + 1;
                break;
        }
        if (itemEnd < end && (*itemEnd == '*' || *itemEnd == '+' || *itemEnd == '-' || *itemEnd == '?')) {
            ++shape.backtrackingItems;
            ++itemEnd;
        }
        p = itemEnd;
    }
    return shape;
}

// The text of a string or number argument without converting the argument in place; null for other types.
// The text stays valid while the argument is on the stack (a number's text is pushed and left there).
const char* argumentText(lua_State* L, int index, size_t* length) {
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING) return lua_tolstring(L, index, length);
    if (type != LUA_TNUMBER) return nullptr;
    lua_pushvalue(L, index);
    return lua_tolstring(L, -1, length);
}

// Even a pattern without backtracking compares up to its length at every start of the subject (a plain find
// too), in C: that work is charged to the call's budget, one instruction for every 16 comparisons.
void chargeMatching(lua_State* L) {
    const int top = lua_gettop(L);
    size_t subjectLength = 0;
    size_t patternLength = 0;
    const char* subject = argumentText(L, 1, &subjectLength);
    const char* pattern = argumentText(L, 2, &patternLength);
    lua_settop(L, top);
    if (subject && pattern)
        QvLuaEngine::chargeWork(L, saturatingProduct(subjectLength + 1, std::max<size_t>(patternLength, 1)) / 16);
}

// True when matching `pattern` over `subject` stays within the work limit.
bool patternCallAffordable(lua_State* L, bool anchorAllowed) {
    const int top = lua_gettop(L);
    size_t subjectLength = 0;
    size_t patternLength = 0;
    const char* subject = argumentText(L, 1, &subjectLength);
    const char* pattern = argumentText(L, 2, &patternLength);
    bool affordable = true;
    // Other argument types go on to the library, which reports them.
    if (subject && pattern) {
        const PatternShape shape = patternShape(pattern, patternLength, anchorAllowed);
        if (shape.backtrackingItems > 0) {
            const uint64_t n = subjectLength;
            uint64_t work = shape.anchored ? 1 : n + 1;
            for (int i = 0; i < shape.backtrackingItems && work <= kPatternWorkLimit; ++i)
                work = saturatingProduct(work, std::max<uint64_t>(n, 1));
            affordable = work <= kPatternWorkLimit;
        }
    }
    lua_settop(L, top);
    return affordable;
}

int patternTooCostly(lua_State* L) {
    return luaL_error(L, "%s", kPatternMessage);
}

// The library function is the closure's upvalue; it runs in the guard's own frame, on the same arguments.
int callGuardedOriginal(lua_State* L) {
    lua_CFunction original = lua_tocfunction(L, lua_upvalueindex(1));
    return original ? original(L) : 0;
}

int guardedFind(lua_State* L) {
    if (!lua_toboolean(L, 4) && !patternCallAffordable(L, true)) return patternTooCostly(L);
    chargeMatching(L);
    return callGuardedOriginal(L);
}

int guardedMatch(lua_State* L) {
    if (!patternCallAffordable(L, true)) return patternTooCostly(L);
    chargeMatching(L);
    return callGuardedOriginal(L);
}

// The iterator matches anywhere in the subject; a leading '^' is no anchor to it.
int guardedGmatch(lua_State* L) {
    if (!patternCallAffordable(L, false)) return patternTooCostly(L);
    chargeMatching(L);
    return callGuardedOriginal(L);
}

// The replacement loop tries every start unless the pattern is anchored, which the start count already covers;
// a function or table replacement runs under the instruction budget.
int guardedGsub(lua_State* L) {
    if (!patternCallAffordable(L, true)) return patternTooCostly(L);
    chargeMatching(L);
    return callGuardedOriginal(L);
}

// ---- Work guard ----
// Other library functions loop in C over what a script built once: table.concat over a table of empty strings,
// table.insert shifting a long array, sort, unpack, a full collection. Called again and again from a short loop
// they would hold the audio thread for minutes under a small instruction count, so each is charged the elements
// it will walk before it runs. (Copies that make memory are bounded by the allocation budget instead.)

// The border of the table argument (0 for other types, which the library reports).
uint64_t tableLength(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TTABLE ? static_cast<uint64_t>(lua_objlen(L, index)) : 0;
}

// Elements from i to j (both given as optional number arguments, i from 1 and j from the border by default).
uint64_t rangeLength(lua_State* L, int table, int first, int last) {
    const double i = lua_isnumber(L, first) ? lua_tonumber(L, first) : 1.0;
    const double j = lua_isnumber(L, last) ? lua_tonumber(L, last) : static_cast<double>(tableLength(L, table));
    if (!(j >= i)) return 0;
    const double n = j - i + 1.0;
    return n >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(n);
}

int guardedConcat(lua_State* L) {
    QvLuaEngine::chargeWork(L, rangeLength(L, 1, 3, 4));
    return callGuardedOriginal(L);
}

int guardedUnpack(lua_State* L) {
    QvLuaEngine::chargeWork(L, rangeLength(L, 1, 2, 3));
    return callGuardedOriginal(L);
}

// insert and remove shift the elements behind the position.
int guardedShift(lua_State* L) {
    QvLuaEngine::chargeWork(L, tableLength(L, 1) + 1);
    return callGuardedOriginal(L);
}

int guardedSort(lua_State* L) {
    const uint64_t n = tableLength(L, 1);
    uint64_t depth = 1;
    for (uint64_t m = n; m > 1; m >>= 1) ++depth;
    QvLuaEngine::chargeWork(L, saturatingProduct(n, depth));
    return callGuardedOriginal(L);
}

// maxn walks every key, array and hash part alike, where no border tells their number: the walk is made here
// and charged as it goes.
int chargedMaxn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_Number largest = 0;
    uint64_t walked = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        lua_pop(L, 1);
        if (lua_type(L, -1) == LUA_TNUMBER) largest = std::max(largest, lua_tonumber(L, -1));
        if (++walked % 256 == 0) QvLuaEngine::chargeWork(L, 256);
    }
    lua_pushnumber(L, largest);
    return 1;
}

// rep loops its count even for an empty text, which allocates nothing (a longer text is bounded by memory).
int guardedRep(lua_State* L) {
    const double n = lua_isnumber(L, 2) ? lua_tonumber(L, 2) : 0.0;
    if (lua_type(L, 1) == LUA_TSTRING && lua_objlen(L, 1) == 0)
        QvLuaEngine::chargeWork(L, n >= 1.8e19 ? std::numeric_limits<uint64_t>::max() : n > 0 ? uint64_t(n) : 0);
    return callGuardedOriginal(L);
}

// A full collection (or a step) walks the whole heap.
int guardedCollect(lua_State* L) {
    QvLuaEngine* engine = QvLuaEngine::fromState(L);
    QvLuaEngine::chargeWork(L, (engine ? engine->memoryInUse() : 0) / 32 + 1);
    return callGuardedOriginal(L);
}

// Replaces field `name` of the table on top of the stack by the guard with the original as its upvalue; a
// field that is not a C function is removed, so no unguarded version stays reachable.
void guardField(lua_State* L, const char* name, lua_CFunction guard) {
    lua_getfield(L, -1, name);
    if (!lua_iscfunction(L, -1)) {
        lua_pop(L, 1);
        lua_pushnil(L);
    } else {
        lua_pushcclosure(L, guard, 1);
    }
    lua_setfield(L, -2, name);
}

int guardLibraryWork(lua_State* L) {
    lua_getglobal(L, LUA_TABLIBNAME);
    if (!lua_istable(L, -1)) return luaL_error(L, "no table library");
    guardField(L, "concat", guardedConcat);
    guardField(L, "insert", guardedShift);
    guardField(L, "remove", guardedShift);
    guardField(L, "sort", guardedSort);
    lua_pushcfunction(L, chargedMaxn);
    lua_setfield(L, -2, "maxn");
    lua_pop(L, 1);
    lua_getglobal(L, LUA_STRLIBNAME);
    if (!lua_istable(L, -1)) return luaL_error(L, "no string library");
    guardField(L, "rep", guardedRep);
    lua_pop(L, 1);
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    guardField(L, "unpack", guardedUnpack);
    guardField(L, "collectgarbage", guardedCollect);
    lua_pop(L, 1);
    return 0;
}

// Replaces the matching functions of the string library by their guards. Strings' methods index the same
// table, so s:find is guarded too.
int guardStringMatching(lua_State* L) {
    lua_getglobal(L, LUA_STRLIBNAME);
    if (!lua_istable(L, -1)) return luaL_error(L, "no string library");
    const struct {
        const char* name;
        lua_CFunction guard;
    } guards[] = {{"find", guardedFind}, {"match", guardedMatch}, {"gmatch", guardedGmatch}, {"gsub", guardedGsub}};
    for (const auto& g : guards) {
        lua_getfield(L, -1, g.name);
        if (!lua_iscfunction(L, -1)) {
            lua_pop(L, 1);
            lua_pushnil(L);  // no unguarded matcher is left reachable
        } else {
            lua_pushcclosure(L, g.guard, 1);
        }
        lua_setfield(L, -2, g.name);
    }
    return 0;
}

}  // namespace

bool QvLuaEngine::openState() {
    closeState();
    state = lua_newstate(&QvLuaEngine::allocate, this);
    if (!state) {
        releaseSlabs();
        return false;
    }
    const lua_CFunction openers[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math, luaopenOmbrile};
    const char* names[] = {"", LUA_TABLIBNAME, LUA_STRLIBNAME, LUA_MATHLIBNAME, "ombrile"};
    for (int i = 0; i < 5; ++i) {
        lua_pushcfunction(state, openers[i]);
        lua_pushstring(state, names[i]);
        if (lua_pcall(state, 1, 0, 0) != 0) {
            closeState();
            return false;
        }
    }
    for (lua_CFunction guard : {guardStringMatching, guardLibraryWork}) {
        lua_pushcfunction(state, guard);
        if (lua_pcall(state, 0, 0, 0) != 0) {
            closeState();
            return false;
        }
    }
    // Nothing that reaches files or loads modules, and no loader that takes precompiled chunks. No newproxy
    // either: its userdata are the only values a script can give a __gc finalizer, and finalizers run with the
    // interpreter's hooks off (inside any allocation, and when the state closes), where no budget reaches them.
    for (const char* name : {"dofile", "loadfile", "require", "module", "io", "os", "package", "debug", "newproxy"}) {
        lua_pushnil(state);
        lua_setglobal(state, name);
    }
    lua_register(state, "print", luaPrint);
    lua_register(state, "loadstring", luaLoadString);
    lua_register(state, "load", luaLoad);
    lua_register(state, "xpcall", luaXpcall);
    lua_settop(state, 0);
    return true;
}

void QvLuaEngine::setPrintSink(QvLuaPrintSink function, void* argument) {
    sink = function;
    sinkArgument = argument;
}

void QvLuaEngine::print(const char* text) {
    if (sink) sink(sinkArgument, text ? text : "");
}

void QvLuaEngine::registerFunction(const char* name, QvLuaCFunction function) {
    if (!state || !name || !function) return;
    lua_pushcfunction(state, function);
    lua_setglobal(state, name);
}

// The handler runs at the point of the error, and an error the count hook raises arrives with the interpreter's
// hooks off until the protected call unwinds: nothing the script supplies may run here (a "debug.traceback" of
// its own would loop unbounded), so the message is returned as it stands.
int QvLuaEngine::messageHandler(lua_State* L) {
    lua_settop(L, 1);
    return 1;
}

int QvLuaEngine::protectedCall(int base, int arguments, bool withHandler) {
    // A call that a running script reaches again (through a script function) shares the outer call's budget.
    if (callDepth++ == 0) armBudget();
    int handler = 0;
    if (withHandler) {
        lua_pushcfunction(state, messageHandler);
        lua_insert(state, base);
        handler = base;
    }
    const int status = lua_pcall(state, arguments, 0, handler);
    if (withHandler) lua_remove(state, base);
    if (--callDepth == 0) lua_sethook(state, nullptr, 0, 0);
    return status;
}

void QvLuaEngine::reportError(int top) {
    if (lua_gettop(state) > top && !lua_isnil(state, -1)) {
        const char* message = lua_tostring(state, -1);
        QvString text;
        text.set("lua: ");
        text.append(message ? message : "(error object is not a string)");
        text.append("\n");
        print(text.c_str());
    }
    lua_settop(state, top);
}

int QvLuaEngine::runScript(const char* text) {
    return runScript(text, text ? std::strlen(text) : 0);
}

int QvLuaEngine::runScript(const char* text, size_t length) {
    if (!state || !text) return 1;
    const int top = lua_gettop(state);
    int status;
    if (isBinaryChunk(text, length)) {
        lua_pushliteral(state, "precompiled chunks are not accepted");
        status = LUA_ERRSYNTAX;
    } else {
        status = luaL_loadbuffer(state, text, length, "?");
    }
    if (status == 0) {
        status = protectedCall(top + 1, 0, true);
        if (status != 0) lua_gc(state, LUA_GCCOLLECT, 0);
    }
    if (status != 0) {
        reportError(top);
        return 1;
    }
    lua_settop(state, top);
    return 0;
}

bool QvLuaEngine::hasFunction(const char* name) {
    if (!state || !name || !*name) return false;
    lua_getglobal(state, name);
    const bool yes = lua_isfunction(state, -1);
    lua_pop(state, 1);
    return yes;
}

namespace {

// Pushes the global function; false (stack untouched) when it is not one.
bool pushHook(lua_State* L, const char* name) {
    if (!L || !name || !*name) return false;
    lua_getglobal(L, name);
    if (lua_isfunction(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

}  // namespace

int QvLuaEngine::callHook(const char* name) {
    const int top = state ? lua_gettop(state) : 0;
    if (!pushHook(state, name)) return 1;
    if (protectedCall(top + 1, 0, false) != 0) {
        reportError(top);
        return 1;
    }
    lua_settop(state, top);
    return 0;
}

int QvLuaEngine::callHook(const char* name, int a) {
    const int top = state ? lua_gettop(state) : 0;
    if (!pushHook(state, name)) return 1;
    lua_pushinteger(state, a);
    if (protectedCall(top + 1, 1, false) != 0) {
        reportError(top);
        return 1;
    }
    lua_settop(state, top);
    return 0;
}

int QvLuaEngine::callHook(const char* name, int a, int b, int c) {
    const int top = state ? lua_gettop(state) : 0;
    if (!pushHook(state, name)) return 1;
    lua_pushinteger(state, a);
    lua_pushinteger(state, b);
    lua_pushinteger(state, c);
    if (protectedCall(top + 1, 3, false) != 0) {
        reportError(top);
        return 1;
    }
    lua_settop(state, top);
    return 0;
}

int QvLuaEngine::callHook(const char* name, bool on, int a, int b, int c) {
    const int top = state ? lua_gettop(state) : 0;
    if (!pushHook(state, name)) return 1;
    lua_pushboolean(state, on ? 1 : 0);
    lua_pushinteger(state, a);
    lua_pushinteger(state, b);
    lua_pushinteger(state, c);
    if (protectedCall(top + 1, 4, false) != 0) {
        reportError(top);
        return 1;
    }
    lua_settop(state, top);
    return 0;
}

int QvLuaEngine::callComposedHook(const char* name, bool on, int channel, int pitch, int velocity, int64_t timeTicks) {
    const int64_t saved = composedTime;
    composedTime = timeTicks;
    const int result = callHook(name, on, channel, pitch, velocity);
    composedTime = saved;
    return result;
}

const char* QvLuaEngine::optString(lua_State* L, int index, const char* fallback) {
    return luaL_optlstring(L, index, fallback, nullptr);
}

int64_t QvLuaEngine::optInteger(lua_State* L, int index, int64_t fallback) {
    if (lua_isnoneornil(L, index)) return fallback;
    const lua_Number n = luaL_checknumber(L, index);
    if (std::isnan(n)) return 0;
    if (n >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (n <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(n);
}

bool QvLuaEngine::optBoolean(lua_State* L, int index, bool fallback) {
    if (lua_type(L, index) == LUA_TBOOLEAN) return lua_toboolean(L, index) != 0;
    return fallback;
}

void QvLuaEngine::bind(Ombrile_File* doc, ObRuntimeClass* object) {
    document = doc;
    runtimeObject = object;
    composedTime = -1;
}

QvRandom& QvLuaEngine::random() {
    if (!randomMade) {
        generator = QvRandom(0);
        randomMade = true;
    }
    return generator;
}

int QvLuaEngine::stackDepth() const {
    return state ? lua_gettop(state) : 0;
}

// ---- Script functions ----

namespace {

QvLuaEngine* engineOf(lua_State* L) {
    return QvLuaEngine::fromState(L);
}

Ombrile_File_Object* objectNamed(Ombrile_File* document, const char* name) {
    if (!document || !name) return nullptr;
    int type = 0;
    for (const PieceObjectTypeRow* row = pieceObjectTypeTable; row->name; ++row) {
        if (std::strcmp(row->name, name) == 0) {
            type = row->typeId;
            break;
        }
    }
    if (type == 0 && std::strcmp(name, "Next Note Rule") == 0) type = kPieceTypeFrequencyJumpRule;
    return type ? document->objectByType(type) : nullptr;
}

Ombrile_File_ParameterInstance* ownParameter(QvLuaEngine* engine, const char* name) {
    ObRuntimeClass* object = engine ? engine->getRuntimeObject() : nullptr;
    if (!object || !object->getInstance() || !name) return nullptr;
    return object->getInstance()->parameterInstanceByName(name);
}

Voice* callingVoice(QvLuaEngine* engine) {
    ObRuntimeClass* object = engine ? engine->getRuntimeObject() : nullptr;
    if (!object || object->runtimeKind() != 2) return nullptr;
    return static_cast<Voice*>(object);
}

// The playing file of the calling object, or else of the document. A start hook runs while the playing file
// builds its composer, before the document names it: only the object knows its file then.
PlayingFile* playingFileOf(QvLuaEngine* engine) {
    if (!engine) return nullptr;
    if (ObRuntimeClass* object = engine->getRuntimeObject())
        if (PlayingFile* file = object->getPlayingFile()) return file;
    Ombrile_File* document = engine->getDocument();
    return document ? document->getPlayingFile() : nullptr;
}

Composer* playingComposer(QvLuaEngine* engine) {
    PlayingFile* file = playingFileOf(engine);
    return file ? file->getComposer() : nullptr;
}

// Applying a value parses its text (a pattern, rule weights, an envelope) and may post messages.
void chargeValue(lua_State* L, const char* value) {
    QvLuaEngine::chargeWork(L, 1000 + (value ? std::strlen(value) / 4 : 0));
}

int fnParameterSet(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    if (!engine || !engine->getRuntimeObject()) {
        lua_pushnil(L);
        return 1;
    }
    const char* name = QvLuaEngine::optString(L, 1, nullptr);
    const char* value = QvLuaEngine::optString(L, 2, "");
    chargeValue(L, value);
    if (Ombrile_File_ParameterInstance* p = ownParameter(engine, name)) p->setValue(value);
    return 0;
}

int fnParameterGet(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    Ombrile_File_ParameterInstance* p = ownParameter(engine, QvLuaEngine::optString(L, 1, nullptr));
    if (!p) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, p->getText());
    return 1;
}

int fnParameterGetAsNumber(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    const char* name = QvLuaEngine::optString(L, 1, nullptr);
    if (!engine || !engine->getRuntimeObject() || !name) {
        lua_pushnil(L);
        return 1;
    }
    Ombrile_File_ParameterInstance* p = ownParameter(engine, name);
    lua_pushinteger(L, p ? qvAtol(p->getText()) : 0);
    return 1;
}

int fnGetRandom(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    if (!engine) return 0;
    lua_pushinteger(L, static_cast<int32_t>(engine->random().next()));
    return 1;
}

int fnGetRandomFromTo(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    if (!engine) return 0;
    const int64_t from = std::clamp<int64_t>(QvLuaEngine::optInteger(L, 1, 0), INT32_MIN, INT32_MAX);
    const int64_t to = std::clamp<int64_t>(QvLuaEngine::optInteger(L, 2, 0), INT32_MIN, INT32_MAX);
    if (from >= to) {
        // An empty or reversed range has only its start to give.
        lua_pushinteger(L, static_cast<lua_Integer>(from));
        return 1;
    }
    const int64_t range = std::min<int64_t>(to - from, INT32_MAX);
    lua_pushinteger(L, static_cast<lua_Integer>(from + engine->random().upTo(static_cast<int>(range))));
    return 1;
}

int dateField(lua_State* L, const char* key, int fallback) {
    lua_getfield(L, -1, key);
    int result;
    if (lua_isnumber(L, -1)) {
        result = numberToInt(lua_tonumber(L, -1));
    } else {
        if (fallback < 0) return luaL_error(L, "field '%s' missing in date table", key);
        result = fallback;
    }
    lua_pop(L, 1);
    return result;
}

int dateBoolField(lua_State* L, const char* key) {
    lua_getfield(L, -1, key);
    const int result = lua_isnil(L, -1) ? -1 : lua_toboolean(L, -1);
    lua_pop(L, 1);
    return result;
}

int fnGetTime(lua_State* L) {
    time_t t;
    if (lua_isnoneornil(L, 1)) {
        t = std::time(nullptr);
    } else {
        luaL_checktype(L, 1, LUA_TTABLE);
        lua_settop(L, 1);
        std::tm ts{};
        ts.tm_sec = dateField(L, "sec", 0);
        ts.tm_min = dateField(L, "min", 0);
        ts.tm_hour = dateField(L, "hour", 12);
        ts.tm_mday = dateField(L, "day", -1);
        ts.tm_mon = clampInt(int64_t(dateField(L, "month", -1)) - 1, INT32_MIN, INT32_MAX);
        ts.tm_year = clampInt(int64_t(dateField(L, "year", -1)) - 1900, INT32_MIN, INT32_MAX);
        ts.tm_isdst = dateBoolField(L, "isdst");
        t = std::mktime(&ts);
    }
    if (t == static_cast<time_t>(-1))
        lua_pushnil(L);
    else
        lua_pushnumber(L, static_cast<lua_Number>(t));
    return 1;
}

void setDateField(lua_State* L, const char* key, int value) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
}

int fnGetDate(lua_State* L) {
    const char* s = QvLuaEngine::optString(L, 1, "%c");
    QvLuaEngine::chargeWork(L, std::strlen(s) + 1);
    time_t t;
    if (lua_isnoneornil(L, 2)) {
        t = std::time(nullptr);
    } else {
        const lua_Number n = luaL_checknumber(L, 2);
        if (std::isnan(n) || n > 9.0e15 || n < -9.0e15) {
            lua_pushnil(L);
            return 1;
        }
        t = static_cast<time_t>(n);
    }
    std::tm ts{};
    std::tm* stm;
    if (*s == '!') {
        stm = gmtime_r(&t, &ts);
        ++s;
    } else {
        stm = localtime_r(&t, &ts);
    }
    if (!stm) {
        lua_pushnil(L);
        return 1;
    }
    if (std::strcmp(s, "*t") == 0) {
        lua_createtable(L, 0, 9);
        setDateField(L, "sec", stm->tm_sec);
        setDateField(L, "min", stm->tm_min);
        setDateField(L, "hour", stm->tm_hour);
        setDateField(L, "day", stm->tm_mday);
        setDateField(L, "month", stm->tm_mon + 1);
        setDateField(L, "year", stm->tm_year + 1900);
        setDateField(L, "wday", stm->tm_wday + 1);
        setDateField(L, "yday", stm->tm_yday + 1);
        if (stm->tm_isdst >= 0) {
            lua_pushboolean(L, stm->tm_isdst);
            lua_setfield(L, -2, "isdst");
        }
        return 1;
    }
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; *s; ++s) {
        if (*s != '%' || s[1] == '\0') {
            luaL_addchar(&b, *s);
            continue;
        }
        const char conversion[3] = {'%', s[1], '\0'};
        char buffer[256];
        const size_t n = std::strftime(buffer, sizeof buffer, conversion, stm);
        luaL_addlstring(&b, buffer, n);
        ++s;
    }
    luaL_pushresult(&b);
    return 1;
}

int fnGetChannel(lua_State* L) {
    Voice* voice = callingVoice(engineOf(L));
    lua_pushinteger(L, voice ? voice->midiChannel + 1 : 0);
    return 1;
}

// The value of a live rule instance: the "Value" parameter's weights and the rule's count.
Ombrile_File_ParameterInstance* liveRuleValue(Ombrile_File* document, const char* objectName, const char* instanceName,
                                              int* count) {
    Ombrile_File_Object* object = objectNamed(document, objectName);
    if (!object || !instanceName) return nullptr;
    int valueId;
    switch (object->getType()) {
        case kPieceTypeFrequencyJumpRule:
            valueId = 6;
            *count = 12;
            break;
        case kPieceTypeHarmonyRule:
            valueId = 5;
            *count = 12;
            break;
        case kPieceTypeRhythmRule:
            valueId = 8;
            *count = 9;
            break;
        case kPieceTypeScaleRule:
            valueId = 7;
            *count = 12;
            break;
        default:
            return nullptr;
    }
    Ombrile_File_ObjectInstance* instance = object->instanceByName(instanceName);
    if (!instance || !instance->getRuntimeObject()) return nullptr;
    return instance->parameterInstanceById(valueId);
}

int fnGetRuleElement(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    const char* objectName = QvLuaEngine::optString(L, 1, nullptr);
    const char* instanceName = QvLuaEngine::optString(L, 2, nullptr);
    const int64_t index = QvLuaEngine::optInteger(L, 3, 0);
    int count = 0;
    Ombrile_File_ParameterInstance* value =
        liveRuleValue(engine ? engine->getDocument() : nullptr, objectName, instanceName, &count);
    if (!value || index >= count) {
        lua_pushinteger(L, -1);
        return 1;
    }
    if (index < 0) {
        lua_pushinteger(L, 0);
        return 1;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(127.0 * value->numberAt(static_cast<int>(index))));
    return 1;
}

int fnSetRuleElement(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    const char* objectName = QvLuaEngine::optString(L, 1, nullptr);
    const char* instanceName = QvLuaEngine::optString(L, 2, nullptr);
    const int64_t index = QvLuaEngine::optInteger(L, 3, 0);
    const int value = clampInt(QvLuaEngine::optInteger(L, 4, 0), 0, 127);
    int count = 0;
    Ombrile_File_ParameterInstance* values =
        liveRuleValue(engine ? engine->getDocument() : nullptr, objectName, instanceName, &count);
    if (values && index >= 0 && index < count && index < values->getNumberCount())
        values->setNumberAt(static_cast<int>(index), value / 127.0);
    return 0;
}

// What a script function that makes an engine object (an event, a note) or applies a value costs the call, in
// instructions: the engine's records do not count against the state's memory, so this bounds how many one call
// can make.
constexpr uint64_t kEngineCallCost = 1000;

int fnEmitListeningNote(lua_State* L) {
    QvLuaEngine::chargeWork(L, kEngineCallCost);
    QvLuaEngine* engine = engineOf(L);
    Voice* voice = callingVoice(engine);
    const bool on = QvLuaEngine::optBoolean(L, 1, false);
    const int pitch = clampInt(QvLuaEngine::optInteger(L, 2, 0), 0, 127);
    const int velocity = clampInt(QvLuaEngine::optInteger(L, 3, 0), 0, 127);
    if (!voice || !engine->getDocument()) return 0;
    auto* note = new VoiceComposedNote(engine->getDocument()->getId(), 0, 0, 0, pitch, VoiceComposedNote::kHeld,
                                       on && voice->midiChannel != 9, on, velocity, voice);
    voice->queueListeningNote(note);
    return 0;
}

int fnEmitMidiCc(lua_State* L) {
    QvLuaEngine::chargeWork(L, kEngineCallCost);
    QvLuaEngine* engine = engineOf(L);
    const int64_t channel = QvLuaEngine::optInteger(L, 1, 0);
    const int64_t controller = QvLuaEngine::optInteger(L, 2, -1);
    const int64_t value = QvLuaEngine::optInteger(L, 3, -1);
    const int64_t delay = QvLuaEngine::optInteger(L, 4, 0);
    Ombrile_File* document = engine ? engine->getDocument() : nullptr;
    PlayingFile* file = playingFileOf(engine);
    if (!document || !file || !engine->getRuntimeObject()) return 0;
    if (channel < 1 || channel > 16 || controller < 0 || controller > 127 || value < 0 || value > 127) return 0;
    const int64_t timeBase = document->getTimeBase();
    int64_t time;
    if (engine->getComposedTime() == -1) {
        time = file->getLastSpanStart();
        if (delay > 0) time += timeFromTicks(timeBase, delay);
    } else {
        time = timeFromTicks(timeBase, engine->getComposedTime() + delay);
    }
    file->postMidiEvent(time, 0xB0 + static_cast<int>(channel) - 1, static_cast<int>(controller),
                        static_cast<int>(value), 3);
    return 0;
}

int fnGetBarDuration(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    Composer* composer = playingComposer(engine);
    lua_pushinteger(L, composer ? composer->barTicks() : 240);
    return 1;
}

int fnObjectGetCount(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    Ombrile_File_Object* object =
        objectNamed(engine ? engine->getDocument() : nullptr, QvLuaEngine::optString(L, 1, nullptr));
    lua_pushinteger(L, object ? object->instanceCount() : 0);
    return 1;
}

Ombrile_File_ParameterInstance* indexedParameter(lua_State* L, int parameterArgument) {
    QvLuaEngine* engine = engineOf(L);
    Ombrile_File_Object* object =
        objectNamed(engine ? engine->getDocument() : nullptr, QvLuaEngine::optString(L, 1, nullptr));
    const int64_t index = QvLuaEngine::optInteger(L, 2, 0);
    const char* name = QvLuaEngine::optString(L, parameterArgument, nullptr);
    if (!object || index < 1 || index > INT32_MAX || !name) return nullptr;
    Ombrile_File_ObjectInstance* instance = object->instanceAt(static_cast<int>(index));
    return instance ? instance->parameterInstanceByName(name) : nullptr;
}

int fnObjectParameterGet(lua_State* L) {
    Ombrile_File_ParameterInstance* p = indexedParameter(L, 3);
    if (!p) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, p->getText());
    return 1;
}

int fnObjectParameterSet(lua_State* L) {
    const char* value = QvLuaEngine::optString(L, 4, "");
    chargeValue(L, value);
    if (Ombrile_File_ParameterInstance* p = indexedParameter(L, 3)) p->setValue(value);
    return 0;
}

int fnObjectGetName(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    Ombrile_File_Object* object =
        objectNamed(engine ? engine->getDocument() : nullptr, QvLuaEngine::optString(L, 1, nullptr));
    const int64_t index = QvLuaEngine::optInteger(L, 2, 0);
    Ombrile_File_ObjectInstance* instance =
        object && index >= 1 && index <= INT32_MAX ? object->instanceAt(static_cast<int>(index)) : nullptr;
    if (!instance) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, instance->getName());
    return 1;
}

int fnGetPieceElapsedPercent(lua_State* L) {
    QvLuaEngine* engine = engineOf(L);
    Composer* composer = playingComposer(engine);
    lua_pushinteger(L, composer ? std::clamp(composer->progress >> 24, 0, 100) : 0);
    return 1;
}

// The envelope value of a live instance's 0-100% parameter; null when a lookup fails.
Ombrile_File_ParameterInstance* liveEnvelope(lua_State* L, const char* parameterName) {
    QvLuaEngine* engine = engineOf(L);
    Ombrile_File_Object* object =
        objectNamed(engine ? engine->getDocument() : nullptr, QvLuaEngine::optString(L, 1, nullptr));
    const char* instanceName = QvLuaEngine::optString(L, 2, nullptr);
    if (!object || !instanceName) return nullptr;
    Ombrile_File_ObjectInstance* instance = object->instanceByName(instanceName);
    if (!instance || !instance->getRuntimeObject()) return nullptr;
    Ombrile_File_ParameterInstance* p = instance->parameterInstanceByName(parameterName);
    if (!p || !p->getDefinition() || p->getDefinition()->kind != kPieceKindEnvelope || !p->hasEnvelope())
        return nullptr;
    return p;
}

int fnGetEnvelopePercent(lua_State* L) {
    const char* parameterName = QvLuaEngine::optString(L, 3, nullptr);
    if (!parameterName) {
        lua_pushnil(L);
        return 1;
    }
    const int64_t percent = QvLuaEngine::optInteger(L, 4, 0);
    Ombrile_File_ParameterInstance* p = liveEnvelope(L, parameterName);
    if (!p || percent < 0 || percent > 100) {
        lua_pushinteger(L, -1);
        return 1;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(p->envelopeValueAt(static_cast<int>(percent))));
    return 1;
}

int fnSetEnvelopePercent(lua_State* L) {
    const char* parameterName = QvLuaEngine::optString(L, 3, nullptr);
    if (!parameterName) {
        lua_pushnil(L);
        return 1;
    }
    const int64_t percent = QvLuaEngine::optInteger(L, 4, 0);
    const int value = clampInt(QvLuaEngine::optInteger(L, 5, 0), 0, 127);
    Ombrile_File_ParameterInstance* p = liveEnvelope(L, parameterName);
    if (!p || percent < 0 || percent > 100) {
        lua_pushinteger(L, -1);
        return 1;
    }
    p->setEnvelopeValueAt(static_cast<int>(percent), value);
    return 0;
}

void dropPrint(void* argument, const char* text) {
    (void)argument;
    (void)text;
}

// ---- Bridge entry points ----

QvLuaEngine* bridgeEnsureEngine(ObRuntimeClass* object, Ombrile_File* document) {
    if (!object) return nullptr;
    if (QvLuaEngine* engine = object->getLuaEngine()) return engine;
    auto* engine = new (std::nothrow) QvLuaEngine();
    if (!engine) return nullptr;
    if (!engine->isOpen()) {
        delete engine;
        return nullptr;
    }
    registerScriptFunctions(engine, document, object);
    engine->setPrintSink(dropPrint, nullptr);
    object->setLuaEngine(engine);
    return engine;
}

int bridgeInstallTrigger(ObRuntimeClass* object, Ombrile_File* document, Ombrile_File_ParameterInstance* script,
                         const char* hookName, int hook, bool runNow) {
    if (!object || !script || !hookName) return 0;
    const char* text = script->getText();
    if (!text || !*text) return 0;
    const long at = findNoCase(text, hookName);
    if (at < 0) return 0;
    QvLuaEngine* engine = bridgeEnsureEngine(object, document);
    if (!engine) return 0;
    engine->runScript(text);
    QvString startName;
    QvString& name = hook >= 0 && hook < kObHookCount ? object->hookSlot(hook).name : startName;
    name.assign(text + at, static_cast<int>(std::strlen(hookName)));
    if (!engine->hasFunction(name.c_str())) {
        name.set("");
        return 0;
    }
    if (runNow || hook < 0 || hook >= kObHookCount) {
        engine->callHook(name.c_str());
        return 0;
    }
    object->hookSlot(hook).installed = 1;
    PlayingFile* file = object->getPlayingFile();
    if (hook == kObHookMidiInCc && file) file->getMidiInCcListeners().append(object);
    if (hook == kObHookMidiInNote) {
        if (file) file->getMidiInNoteListeners().append(object);
        return findNoCase(text, "ombrile_Trigger_EmitListeningNote") >= 0 ? 1 : 0;
    }
    return 0;
}

void bridgeCallHook(ObRuntimeClass* object, int hook, const int* args, int count) {
    QvLuaEngine* engine = object ? object->getLuaEngine() : nullptr;
    if (!engine || hook < 0 || hook >= kObHookCount) return;
    const char* name = object->hookSlot(hook).name.c_str();
    auto arg = [&](int i) { return args && i < count ? args[i] : 0; };
    switch (hook) {
        case kObHookStop:
            engine->callHook(name);
            break;
        case kObHookBar:
            engine->callHook(name, arg(0));
            break;
        case kObHookMidiInCc:
            engine->callHook(name, arg(0), arg(1), arg(2));
            break;
        case kObHookMidiInNote:
            engine->callHook(name, arg(0) != 0, arg(1), arg(2), arg(3));
            break;
        case kObHookComposed:
            if (args && count >= 5)
                engine->callComposedHook(name, arg(0) != 0, arg(1), arg(2), arg(3), arg(4));
            else
                engine->callHook(name, arg(0) != 0, arg(1), arg(2), arg(3));
            break;
        default:
            break;
    }
}

void bridgeCloseEngine(ObRuntimeClass* object) {
    QvLuaEngine* engine = object ? object->getLuaEngine() : nullptr;
    if (!engine) return;
    engine->releaseRandom();
    object->setLuaEngine(nullptr);
    delete engine;
}

}  // namespace

void registerScriptFunctions(QvLuaEngine* engine, Ombrile_File* document, ObRuntimeClass* object) {
    if (!engine) return;
    engine->bind(document, object);
    static const struct {
        const char* name;
        QvLuaCFunction function;
    } functions[] = {
        {"ombrile_Trigger_Parameter_Set", fnParameterSet},
        {"ombrile_Trigger_Parameter_Get", fnParameterGet},
        {"ombrile_Trigger_Parameter_Get_AsNumber", fnParameterGetAsNumber},
        {"ombrile_GetRandom", fnGetRandom},
        {"ombrile_GetRandomFromTo", fnGetRandomFromTo},
        {"ombrile_GetTime", fnGetTime},
        {"ombrile_GetDate", fnGetDate},
        {"ombrile_Trigger_GetChannel", fnGetChannel},
        {"ombrile_Trigger_GetRuleElement", fnGetRuleElement},
        {"ombrile_Trigger_SetRuleElement", fnSetRuleElement},
        {"ombrile_Trigger_EmitListeningNote", fnEmitListeningNote},
        {"ombrile_Trigger_EmitMidiCC", fnEmitMidiCc},
        {"ombrile_Trigger_GetBarDuration", fnGetBarDuration},
        {"ombrile_Trigger_Object_GetCount", fnObjectGetCount},
        {"ombrile_Trigger_Object_Parameter_Get", fnObjectParameterGet},
        {"ombrile_Trigger_Object_Parameter_Set", fnObjectParameterSet},
        {"ombrile_Trigger_Object_GetName", fnObjectGetName},
        {"ombrile_Trigger_GetPieceElapsedPercent", fnGetPieceElapsedPercent},
        {"ombrile_Trigger_GetEnvelopePercent", fnGetEnvelopePercent},
        {"ombrile_Trigger_SetEnvelopePercent", fnSetEnvelopePercent},
    };
    for (const auto& f : functions) engine->registerFunction(f.name, f.function);
}

void installLuaScriptBridge() {
    ObScriptBridge bridge;
    bridge.ensureEngine = bridgeEnsureEngine;
    bridge.installTrigger = bridgeInstallTrigger;
    bridge.callHook = bridgeCallHook;
    bridge.closeEngine = bridgeCloseEngine;
    setObScriptBridge(bridge);
}

void obLuaCallComposedHook(ObRuntimeClass* object, bool on, int channel, int pitch, int velocity, int64_t ticks) {
    if (!object || !object->hasHook(kObHookComposed)) return;
    QvLuaEngine* engine = object->getLuaEngine();
    if (!engine) return;
    engine->callComposedHook(object->hookSlot(kObHookComposed).name.c_str(), on, channel, pitch, velocity, ticks);
}
