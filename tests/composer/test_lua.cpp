#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/QvContext.h"
#include "composer/FxPOmbrile.h"
#include "composer/ObComposer.h"
#include "composer/ObLua.h"
#include "composer/ObPlayingFile.h"
#include "composer/ObRuntimeClass.h"
#include "composer/ObVoice.h"
#include "piece/OmbrileFile.h"
#include "composer/VoiceComposedNote.h"
#include "midi/QssMomR.h"
#include "tests/composer/PieceUnitSetup.h"

namespace {

struct Printed {
    std::vector<std::string> lines;
    static void sink(void* argument, const char* text) { static_cast<Printed*>(argument)->lines.push_back(text); }
    std::string joined() const {
        std::string all;
        for (const std::string& l : lines) all += l;
        return all;
    }
};

// Runs the body in a child process and waits for it at most `limit`: a body that hangs is killed and fails the
// test instead of hanging the suite. The child reports its own failures (on the shared output) and its status.
void expectInChild(const std::function<void()>& body, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        body();
        std::fflush(stdout);
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t done;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) usleep(10000);
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        FAIL() << "the child hung and was killed";
    }
    ASSERT_EQ(done, pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "child killed by signal " + std::to_string(WTERMSIG(status))
                                : "child exit status " + std::to_string(WEXITSTATUS(status)));
}

// Scripts that once ran code of their own where the instruction budget could not reach it, and what each ends
// with now.
const struct {
    const char* script;
    const char* message;
} kEscapes[] = {
    // The handler loops after an ordinary error; the budget error raised inside it came with the hooks off.
    {"xpcall(function() error('x') end, function() while true do end end)", QvLuaEngine::kBudgetMessage},
    {"xpcall(function() while true do end end, function() while true do end end)", QvLuaEngine::kBudgetMessage},
    // The runner's message handler once called the script's own traceback.
    {"debug = {traceback = function() while true do end end} while true do end", QvLuaEngine::kBudgetMessage},
    // A finalizer runs with the hooks off, in a collection or when the state closes.
    {"local p = newproxy(true) getmetatable(p).__gc = function() while true do end end p = nil collectgarbage()",
     "newproxy"},
};

class LuaEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.isOpen());
        engine.setPrintSink(Printed::sink, &printed);
        registerScriptFunctions(&engine, nullptr, nullptr);
    }
    // The printed output of a script that succeeded.
    std::string run(const char* script) {
        printed.lines.clear();
        EXPECT_EQ(engine.runScript(script), 0) << printed.joined();
        return printed.joined();
    }
    // A script that would run for ever (or for minutes) ends soon with the budget message.
    void expectCutShort(const char* script) {
        SCOPED_TRACE(script);
        printed.lines.clear();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.runScript(script), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
        EXPECT_NE(printed.joined().find(QvLuaEngine::kBudgetMessage), std::string::npos) << printed.joined();
    }
    QvLuaEngine engine;
    Printed printed;
};

TEST_F(LuaEngineTest, SandboxHasTheLanguageButNoWayOut) {
    EXPECT_EQ(run("print(ombrile.objgetcount(), 'a', nil, true)"), "42\ta\tnil\ttrue\n");
    EXPECT_EQ(run("print(type(string.format), type(table.insert), type(math.floor), type(pcall))"),
              "function\tfunction\tfunction\tfunction\n");
    EXPECT_EQ(run("print(dofile, loadfile, require, io, os, package, debug, newproxy)"),
              "nil\tnil\tnil\tnil\tnil\tnil\tnil\tnil\n");
    // xpcall keeps its results; its handler gets the error value after the call has unwound.
    EXPECT_EQ(run("print(xpcall(function() return 1, 2 end, print))"), "true\t1\t2\n");
    EXPECT_EQ(run("print(xpcall(function() error('x', 0) end, function(m) return 'h:' .. m, 'more' end))"),
              "false\th:x\n");
    EXPECT_EQ(run("print(xpcall(error, 42))"), "false\terror in error handling\n");
    EXPECT_EQ(run("print(xpcall(function() error('x', 0) end, error))"), "false\tx\n");
    // Text still loads; precompiled chunks, which can break the virtual machine, do not.
    EXPECT_EQ(run("print(loadstring('return 1 + 1')())"), "2\n");
    EXPECT_EQ(run("local f, e = loadstring(string.dump(function() return 1 end)) print(f, e ~= nil)"), "nil\ttrue\n");
    EXPECT_EQ(run("local s = string.dump(function() end) local f = load(function() local r = s s = nil return r end)"
                  " print(f)"),
              "nil\n");
    EXPECT_EQ(engine.runScript("\x1bLua"), 1);
    EXPECT_EQ(run("print(tostring(nil))"), "nil\n");
    EXPECT_EQ(engine.runScript("print(setmetatable({}, {__tostring = function() return {} end}))"), 1);
    EXPECT_NE(printed.joined().find("'tostring' must return a string to 'print'"), std::string::npos);
}

TEST_F(LuaEngineTest, ScriptsCannotReachOrReplaceTheEnginePointers) {
    Ombrile_File document(nullptr, nullptr, 0);
    registerScriptFunctions(&engine, &document, nullptr);
    EXPECT_EQ(run("print(UnsafeQvLuaEngine, UnsafeOmbrileFile, UnsafeObRuntimeClass)"), "nil\tnil\tnil\n");
    run("UnsafeQvLuaEngine = 1 UnsafeOmbrileFile = 12345 UnsafeObRuntimeClass = 'x' UnsafeQvObTime = 7");
    EXPECT_EQ(run("print(ombrile_Trigger_Object_GetCount('Voice') > 0, ombrile_Trigger_GetBarDuration())"),
              "true\t240\n");
    EXPECT_EQ(engine.getDocument(), &document);
    EXPECT_EQ(engine.getComposedTime(), -1);
}

TEST_F(LuaEngineTest, RunawayScriptsEndWithAnErrorAndTheStateLivesOn) {
    engine.setInstructionBudget(200000);
    const char* runaways[] = {
        "while true do end",
        "local function f() return f() end f()",  // a tail call never grows the stack
        "while true do pcall(function() while true do end end) end",
        "repeat local ok = pcall(error) until false",
    };
    for (const char* script : runaways) {
        expectCutShort(script);
        EXPECT_EQ(engine.stackDepth(), 0);
    }
    EXPECT_EQ(run("local n = 0 for i = 1, 1000 do n = n + i end print(n)"), "500500\n");
}

TEST(LuaEscapes, NoScriptCodeRunsWhereTheBudgetCannotReachIt) {
    for (const auto& escape : kEscapes) {
        SCOPED_TRACE(escape.script);
        expectInChild([&] {
            Printed printed;
            {
                QvLuaEngine engine;
                engine.setPrintSink(Printed::sink, &printed);
                registerScriptFunctions(&engine, nullptr, nullptr);
                engine.setInstructionBudget(200000);
                const auto t0 = std::chrono::steady_clock::now();
                EXPECT_EQ(engine.runScript(escape.script), 1);
                EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
                EXPECT_NE(printed.joined().find(escape.message), std::string::npos) << printed.joined();
                EXPECT_EQ(engine.stackDepth(), 0);
                printed.lines.clear();
                EXPECT_EQ(engine.runScript("collectgarbage() print(1 + 1)"), 0) << printed.joined();
                EXPECT_EQ(printed.joined(), "2\n");
            }  // the state closes
        });
    }
}

// Library functions that loop in C over what a script built once, called from a short loop: each is charged the
// elements it walks, so the call ends within its budget instead of holding the thread for minutes.
TEST_F(LuaEngineTest, LibraryWorkInCCountsAgainstTheBudget) {
    const char* runaways[] = {
        "local t = {} for i = 1, 200000 do t[i] = '' end for i = 1, 1e6 do local s = table.concat(t) end",
        "local t = {} for i = 1, 200000 do t[i] = i end for i = 1, 1e6 do table.insert(t, 1, 0) table.remove(t, 1) end",
        "local t = {} for i = 1, 200000 do t[i] = i end for i = 1, 1e6 do table.sort(t) end",
        "local t = {} for i = 1, 200000 do t[i] = i end for i = 1, 1e6 do local x = table.maxn(t) end",
        "local t = {} for i = 1, 7000 do t[i] = i end for i = 1, 1e6 do local a = unpack(t) end",
        "for i = 1, 1e6 do local s = string.rep('', 2e9) end",
        "local a, p = string.rep('a', 100000), string.rep('a', 50000) .. 'b' for i = 1, 1e6 do a:find(p, 1, true) end",
        "for i = 1, 1e6 do collectgarbage('collect') end",
        "local src = '--' .. string.rep('x', 1000000) for i = 1, 1e6 do loadstring(src) end",
        "for i = 1, 1e6 do ombrile_GetDate(string.rep('%', 100000)) end",
    };
    for (const char* script : runaways) expectCutShort(script);
    // What the VM itself does in C per instruction (a long string joined to the same interned result, or two
    // long strings compared) allocates nothing: the call's wall-clock budget ends it.
    engine.setTimeBudgetMs(200);
    for (const char* script : {"local big = string.rep('x', 2000000) for i = 1, 1e6 do local s = big .. 'y' end",
                               "local a, b = string.rep('x', 1500000) .. 'a', string.rep('x', 1500000) .. 'b'"
                               " for i = 1, 1e6 do local c = a < b end"})
        expectCutShort(script);
    // Copies that make memory spend the call's allocation budget instead.
    engine.setAllocationBudget(size_t(16) << 20);
    printed.lines.clear();
    EXPECT_EQ(engine.runScript("for i = 1, 1e6 do local s = string.rep('x', 1000000) .. i end"), 1);
    EXPECT_NE(printed.joined().find("not enough memory"), std::string::npos) << printed.joined();
    // The guarded functions still do their work.
    EXPECT_EQ(run("local t = {} for i = 1, 100 do t[i] = i end table.sort(t, function(a, b) return a > b end)"
                  " table.insert(t, 1, 0) print(table.concat(t, ',', 1, 3), table.remove(t, 1), table.maxn(t),"
                  " table.maxn({[2.5] = 1, x = 2}), #string.rep('ab', 3), select('#', unpack(t)),"
                  " ('abc'):find('b', 1, true))"),
              "0,100,99\t0\t100\t2.5\t6\t100\t2\t2\n");
}

TEST_F(LuaEngineTest, CostlyPatternsFailAtOnceAndOrdinaryMatchingStillWorks) {
    run("long = string.rep('a', 30000)");
    const char* costly[] = {
        "long:find('.-.-.-.-b')",
        "string.find(long, '.-.-.-.-b', 100)",
        "string.match(long, '^(a*)(a*)(a*)b')",
        "for w in long:gmatch('a-a-a-b') do end",
        "long:gsub('.-.-.-b', '')",
        "string.match(long, '%b()%b()%f[%w]')",
        "string.find(string.rep('a', 1e6), 'a*b')",  // one quantifier, but tried from every start
        "string.match(string.rep('9', 40), string.rep('%d*', 20) .. 'x')",
    };
    for (const char* script : costly) {
        SCOPED_TRACE(script);
        printed.lines.clear();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.runScript(script), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_NE(printed.joined().find("pattern too costly"), std::string::npos) << printed.joined();
        EXPECT_EQ(engine.stackDepth(), 0);
    }
    // A script can catch it like any error; a hook that meets it fails and leaves the stack as it was.
    EXPECT_EQ(run("print(pcall(string.find, long, '.-.-.-.-b'))"), "false\tpattern too costly\n");
    run("function ob_trigger_bar(b) hits = (hits or 0) + 1 long:find('.-.-.-.-b') end");
    for (int i = 0; i < 3; ++i) {
        printed.lines.clear();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(engine.callHook("ob_trigger_bar", i), 1);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_NE(printed.joined().find("pattern too costly"), std::string::npos);
        EXPECT_EQ(engine.stackDepth(), 0);
    }
    EXPECT_EQ(run("print(hits)"), "3\n");

    const struct {
        const char* script;
        const char* printed;
    } ordinary[] = {
        {"print(('key=value'):match('^(%w+)=(%w+)$'))", "key\tvalue\n"},
        {"print(('2024-01-02'):match('(%d+)-(%d+)-(%d+)'))", "2024\t01\t02\n"},
        {"print(string.find('hello world', 'o w'))", "5\t7\n"},
        {"print(string.find('a.b', '.', 1, true))", "2\t2\n"},
        {"print(string.gsub('a  b   c', '%s+', ' '))", "a b c\t2\n"},
        {"local t = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[#t + 1] = k .. v end"
         " print(table.concat(t, ' '))",
         "a1 b2\n"},
        {"print(string.match('x[y[z]]', '%b[]'), string.find('THE (quick) fox', '%f[%a]%a+', 5))", "[y[z]]\t6\t10\n"},
        {"print(string.match(12345, '%d+'), string.gsub('abc', '', '-'))", "12345\t-a-b-c-\t4\n"},
        // Long texts: a plain find, patterns without backtracking and a single quantifier over a few kilobytes.
        {"print(long:find('.-.-b', 1, true), long:find('aab'), #long:gsub('a', 'bb'), #long:gsub('[^a]', ''))",
         "nil\tnil\t60000\t30000\n"},
        {"print(select(2, string.rep('ab ', 1000):gsub('%s+', '')))", "1000\n"},
        {"local n = 0 for w in string.rep('word ', 1500):gmatch('%a+') do n = n + 1 end print(n)", "1500\n"},
    };
    for (const auto& c : ordinary) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(run(c.script), c.printed);
    }
    // The library's own argument errors are untouched.
    printed.lines.clear();
    EXPECT_EQ(engine.runScript("string.find(nil, 'x')"), 1);
    EXPECT_NE(printed.joined().find("bad argument #1 to 'find'"), std::string::npos) << printed.joined();
}

TEST_F(LuaEngineTest, MemoryCapEndsAScriptThatHoardsAndFreesItAgain) {
    engine.setMemoryCap(size_t(2) << 20);
    const char* hoarders[] = {
        "local t = {} for i = 1, 1e7 do t[i] = string.rep('x', 64) .. i end",
        "local s = string.rep('x', 64 * 1024 * 1024)",
        "local s = 'x' while true do s = s .. s end",
    };
    for (const char* script : hoarders) {
        SCOPED_TRACE(script);
        printed.lines.clear();
        EXPECT_EQ(engine.runScript(script), 1);
        EXPECT_NE(printed.joined().find("not enough memory"), std::string::npos) << printed.joined();
        EXPECT_LE(engine.memoryInUse(), engine.getMemoryCap());
        EXPECT_LT(engine.memoryInUse(), size_t(1) << 20);  // the failed call's garbage was collected
    }
    EXPECT_EQ(run("print(#string.rep('ab', 1000))"), "2000\n");
}

TEST_F(LuaEngineTest, HookCallsLeaveTheStackAsTheyFoundItFailedOrNot) {
    run("calls = 0\n"
        "function ob_trigger_bar(b) calls = calls + 1 error('bar ' .. b) end\n"
        "function ob_trigger_midiin_note(on, c, n, v) calls = calls + 1 local x = nil + on end\n"
        "function ob_trigger_midiin_cc(c, n, v) calls = calls + 1 return 1, 2, 3 end\n");
    for (int i = 1; i <= 2000; ++i) {
        EXPECT_EQ(engine.callHook("ob_trigger_bar", i), 1);
        EXPECT_EQ(engine.callHook("ob_trigger_midiin_note", true, 1, 60, 100), 1);
        EXPECT_EQ(engine.callHook("ob_trigger_midiin_cc", 1, 7, 100), 0);
        EXPECT_EQ(engine.callHook("ob_trigger_missing", i), 1);
        ASSERT_EQ(engine.stackDepth(), 0) << "call " << i;
    }
    EXPECT_EQ(run("print(calls)"), "6000\n");
}

TEST_F(LuaEngineTest, DateAndTimeFollowTheStandardLibrary) {
    EXPECT_EQ(run("print(ombrile_GetDate('!%Y-%m-%d %H:%M:%S', 86400 * 365))"), "1971-01-01 00:00:00\n");
    EXPECT_EQ(run("local t = ombrile_GetDate('!*t', 0) print(t.year, t.month, t.day, t.hour, t.wday, t.yday)"),
              "1970\t1\t1\t0\t5\t1\n");
    EXPECT_EQ(run("print(ombrile_GetDate('!%', 0), ombrile_GetDate('!100%%', 0))"), "%\t100%\n");
    EXPECT_EQ(run("local t = ombrile_GetTime{year = 2001, month = 2, day = 3}"
                  " local d = ombrile_GetDate('*t', t) print(d.year, d.month, d.day, d.hour)"),
              "2001\t2\t3\t12\n");
    EXPECT_EQ(run("print(type(ombrile_GetTime()), ombrile_GetDate('%', 1e300))"), "number\tnil\n");
    printed.lines.clear();
    EXPECT_EQ(engine.runScript("ombrile_GetTime{year = 2001, month = 2}"), 1);
    EXPECT_NE(printed.joined().find("field 'day' missing in date table"), std::string::npos);
}

TEST_F(LuaEngineTest, RandomFunctionsUseTheStateGenerator) {
    EXPECT_FALSE(engine.hasRandom());
    EXPECT_EQ(run("local ok = true for i = 1, 500 do local v = ombrile_GetRandomFromTo(3, 7)"
                  " ok = ok and v >= 3 and v <= 7 and v == math.floor(v) end print(ok)"),
              "true\n");
    EXPECT_TRUE(engine.hasRandom());
    EXPECT_EQ(run("print(ombrile_GetRandomFromTo(5, 5), ombrile_GetRandomFromTo(9, 2), ombrile_GetRandomFromTo())"),
              "5\t9\t0\n");
    EXPECT_EQ(run("local v = ombrile_GetRandom() print(v >= -2147483648 and v <= 2147483647)"), "true\n");
}

// ---- Scripts inside a playing piece ----

class LuaPieceTest : public ::testing::Test {
protected:
    struct UnitDeleter {
        void operator()(FxPOmbrile* unit) const { unit->release(); }
    };

    void SetUp() override {
        unit.reset(new FxPOmbrile(&context));
        QssFxPOpenRecord open;
        ASSERT_TRUE(unit->init(&open));
        ASSERT_TRUE(unit->open(nullptr, 0));
        setPlainPiece(unit.get(), 60);
        // Blocks of 500 ms: a 4:4 bar at 120 beats a minute is four blocks.
        QssBlockFormat fmt{24, 1000, 1, 500, 500, 2000};
        buffer.assign(500, 0);
        unit->configure(&fmt);
    }

    Ombrile_File* document() { return unit->getFile(); }
    Ombrile_File_ObjectInstance* voice(int i = 1) { return document()->objectByType(kPieceTypeVoice)->instanceAt(i); }
    Ombrile_File_ObjectInstance* piece() { return document()->objectByType(kPieceTypePiece)->instanceAt(1); }
    ObRuntimeClass* runtime(Ombrile_File_ObjectInstance* instance) { return instance->getRuntimeObject(); }

    // Starts play; the print sink of every scripted object then collects into `printed`.
    void start() {
        ASSERT_EQ(unit->setParameter(FxPOmbrile::kParamStart, 1), 0);
        for (Ombrile_File_ObjectInstance* i : {piece(), voice(1)})
            if (QvLuaEngine* e = runtime(i) ? runtime(i)->getLuaEngine() : nullptr)
                e->setPrintSink(Printed::sink, &printed);
    }
    std::vector<std::array<int, 4>> blocks(int n) {
        std::vector<std::array<int, 4>> out;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(unit->process(buffer.data(), &record), 0);
            for (MomEvent* e = record.outgoing; e; e = e->next)
                out.push_back({e->time, e->bytes[0], e->bytes[1], e->bytes[2]});
            unit->getRenderer()->freeEvents(record.outgoing);
            record.outgoing = nullptr;
        }
        return out;
    }
    // Runs a script in the state of a playing object and gives what it printed.
    std::string runIn(Ombrile_File_ObjectInstance* instance, const char* script) {
        QvLuaEngine* e = runtime(instance) ? runtime(instance)->getLuaEngine() : nullptr;
        if (!e) return "<no engine>";
        printed.lines.clear();
        e->setPrintSink(Printed::sink, &printed);
        e->runScript(script);
        return printed.joined();
    }

    QvContext context{"Ravelox"};
    std::unique_ptr<FxPOmbrile, UnitDeleter> unit;
    OmbrileProcessRecord record;
    std::vector<int32_t> buffer;
    Printed printed;
};

TEST_F(LuaPieceTest, BarOnlyScriptIsCalledAtEachNewBarAndInstallsNothingElse) {
    voice()->parameterInstanceById(316)->setValue("function OB_Trigger_Bar(b) print('bar', b) end");
    start();
    ObRuntimeClass* object = runtime(voice());
    ASSERT_NE(object, nullptr);
    ASSERT_NE(object->getLuaEngine(), nullptr);
    EXPECT_TRUE(object->hasHook(kObHookBar));
    EXPECT_STREQ(object->hookSlot(kObHookBar).name.c_str(), "OB_Trigger_Bar");  // the script's spelling
    for (int hook : {kObHookStop, kObHookMidiInCc, kObHookMidiInNote, kObHookComposed})
        EXPECT_FALSE(object->hasHook(hook));
    EXPECT_EQ(runtime(piece())->getLuaEngine(), nullptr);  // no script, no state
    blocks(11);                                            // 5.5 s: bars start at 0, 2 and 4 s
    EXPECT_EQ(printed.joined(), "bar\t1\nbar\t2\nbar\t3\n");
}

TEST_F(LuaPieceTest, AHookNamedOnlyInACommentRunsTheScriptButInstallsNothing) {
    voice()->parameterInstanceById(316)->setValue("-- ob_trigger_bar is not defined here\nruns = (runs or 0) + 1");
    start();
    ObRuntimeClass* object = runtime(voice());
    ASSERT_NE(object->getLuaEngine(), nullptr);
    EXPECT_FALSE(object->hasHook(kObHookBar));
    EXPECT_EQ(runIn(voice(), "print(runs)"), "1\n");
}

TEST_F(LuaPieceTest, EndlessHookIsStoppedAndThePiecePlaysOn) {
    voice()->parameterInstanceById(316)->setValue("function ob_trigger_bar(b) print(b) while true do end end");
    start();
    runtime(voice())->getLuaEngine()->setInstructionBudget(100000);
    std::vector<std::array<int, 4>> out = blocks(11);
    EXPECT_EQ(printed.joined(),
              "1\nlua: script ran too long\n2\nlua: script ran too long\n3\nlua: script ran too long\n");
    EXPECT_TRUE(unit->isStarted());
    EXPECT_EQ(unit->info(FxPOmbrile::kInfoFinished), 0);
    EXPECT_EQ(runtime(voice())->getLuaEngine()->stackDepth(), 0);
    EXPECT_NEAR(unit->getPosition(), 5500.0, 1e-9);
}

TEST_F(LuaPieceTest, CostlyPatternInAHookIsStoppedAndThePiecePlaysOn) {
    voice()->parameterInstanceById(316)->setValue(
        "function ob_trigger_bar(b) print(b) string.rep('a', 30000):find('.-.-.-.-b') end");
    start();
    const auto t0 = std::chrono::steady_clock::now();
    blocks(11);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_EQ(printed.joined(),
              "1\nlua: [string \"?\"]:1: pattern too costly\n2\nlua: [string \"?\"]:1: pattern too costly\n3\n"
              "lua: [string \"?\"]:1: pattern too costly\n");
    EXPECT_TRUE(unit->isStarted());
    EXPECT_EQ(runtime(voice())->getLuaEngine()->stackDepth(), 0);
    EXPECT_NEAR(unit->getPosition(), 5500.0, 1e-9);
}

TEST_F(LuaPieceTest, FailingHookDoesNotGrowTheStack) {
    voice()->parameterInstanceById(316)->setValue("function ob_trigger_bar(b) error('no ' .. b) end");
    voice()->parameterInstanceById(317)->setValue("function ob_trigger_midiin_cc(c, n, v) local x = {} + c end");
    start();
    ObRuntimeClass* object = runtime(voice());
    ASSERT_TRUE(object->hasHook(kObHookMidiInCc));
    MomEvent cc{};
    cc.length = 3;
    cc.bytes[0] = 0xB3;
    cc.bytes[1] = 7;
    cc.bytes[2] = 90;
    for (int i = 0; i < 200; ++i) {
        record.incoming = &cc;
        blocks(1);
        ASSERT_EQ(object->getLuaEngine()->stackDepth(), 0) << "block " << i;
    }
    record.incoming = nullptr;
}

TEST_F(LuaPieceTest, MidiInputReachesTheScriptHooks) {
    voice()->parameterInstanceById(317)->setValue("function ob_trigger_midiin_cc(c, n, v) print('cc', c, n, v) end");
    voice()->parameterInstanceById(319)->setValue(
        "function ob_trigger_midiin_note(on, c, n, v) print('note', on, c, n, v) end");
    start();
    MomEvent events[3]{};
    const uint8_t messages[3][3] = {{0xB3, 7, 90}, {0x95, 60, 100}, {0x95, 60, 0}};
    for (int i = 0; i < 3; ++i) {
        events[i].length = 3;
        std::memcpy(events[i].bytes, messages[i], 3);
        events[i].next = i < 2 ? &events[i + 1] : nullptr;
    }
    record.incoming = events;
    blocks(1);
    record.incoming = nullptr;
    EXPECT_EQ(printed.joined(), "cc\t4\t7\t90\nnote\ttrue\t6\t60\t100\nnote\tfalse\t6\t60\t127\n");
}

TEST_F(LuaPieceTest, EmitMidiCcPostsAtTheLastSpanStartWithinRange) {
    voice()->parameterInstanceById(316)->setValue("function ob_trigger_bar(b) end");
    start();
    blocks(3);
    PlayingFile* file = document()->getPlayingFile();
    const int64_t spanStart = file->getLastSpanStart();
    ASSERT_GT(spanStart, 0);
    auto posted = [&] {
        std::vector<std::array<int64_t, 4>> all;
        for (qv_midi_event* e = file->getPostedEvents()->getHead(); e; e = e->next)
            all.push_back({e->time, e->bytes[0], e->bytes[1], e->bytes[2]});
        return all;
    };
    const auto before = posted();
    runIn(voice(),
          "ombrile_Trigger_EmitMidiCC(17, 7, 100) ombrile_Trigger_EmitMidiCC(0, 7, 100)"
          " ombrile_Trigger_EmitMidiCC(1, 128, 100) ombrile_Trigger_EmitMidiCC(1, 7, -1)");
    EXPECT_EQ(posted(), before);
    runIn(voice(), "ombrile_Trigger_EmitMidiCC(1, 7, 100) ombrile_Trigger_EmitMidiCC(16, 10, 5, 60)");
    auto after = posted();
    ASSERT_EQ(after.size(), before.size() + 2);
    EXPECT_NE(std::find(after.begin(), after.end(), std::array<int64_t, 4>{spanStart, 0xB0, 7, 100}), after.end());
    EXPECT_NE(std::find(after.begin(), after.end(), std::array<int64_t, 4>{spanStart + 960, 0xBF, 10, 5}), after.end());
}

TEST_F(LuaPieceTest, BarDurationIs240BeforePlayAnd120In6Over8) {
    QvLuaEngine idle;
    Printed idlePrinted;
    idle.setPrintSink(Printed::sink, &idlePrinted);
    registerScriptFunctions(&idle, document(), nullptr);
    idle.runScript("print(ombrile_Trigger_GetBarDuration(), ombrile_Trigger_GetPieceElapsedPercent())");
    EXPECT_EQ(idlePrinted.joined(), "240\t0\n");

    unit->setPieceParameter(14, "6:8");
    piece()->parameterInstanceById(314)->setValue("function ob_trigger_bar(b) end");
    start();
    EXPECT_EQ(runIn(piece(), "print(ombrile_Trigger_GetBarDuration())"), "120\n");
}

TEST_F(LuaPieceTest, ScriptFunctionsReadAndChangeTheLivePiece) {
    piece()->parameterInstanceById(314)->setValue("function ob_trigger_bar(b) end");
    voice()->parameterInstanceById(316)->setValue("function ob_trigger_bar(b) end");
    start();
    blocks(2);
    const std::string scale = document()->objectByType(kPieceTypeScaleRule)->instanceAt(1)->getName();
    const std::string envelopeVoice = voice()->getName();
    QvString script;
    const struct {
        Ombrile_File_ObjectInstance* where;
        std::string script, printed;
    } cases[] = {
        {voice(), "print(ombrile_Trigger_GetChannel() >= 1, ombrile_Trigger_GetChannel() <= 16)", "true\ttrue\n"},
        {piece(), "print(ombrile_Trigger_GetChannel())", "0\n"},
        {piece(), "print(ombrile_Trigger_Parameter_Get('Tempo'), ombrile_Trigger_Parameter_Get_AsNumber('Tempo'))",
         "120\t120\n"},
        {piece(), "print(ombrile_Trigger_Parameter_Get('No Such'), ombrile_Trigger_Parameter_Get_AsNumber('No Such'))",
         "nil\t0\n"},
        {piece(), "ombrile_Trigger_Parameter_Set('Piece Gap', '3') print(ombrile_Trigger_Parameter_Get('Piece Gap'))",
         "3\n"},
        {piece(), "print(ombrile_Trigger_Object_GetCount('Voice') > 0, ombrile_Trigger_Object_GetCount('Voices'))",
         "true\t0\n"},
        {piece(),
         "print(ombrile_Trigger_Object_GetName('Piece', 1) ~= nil, ombrile_Trigger_Object_GetName('Piece', 0),"
         " ombrile_Trigger_Object_GetName('Piece', 99))",
         "true\tnil\tnil\n"},
        {piece(),
         "ombrile_Trigger_Object_Parameter_Set('Piece', 1, 'Piece Gap Range', '2')"
         " print(ombrile_Trigger_Object_Parameter_Get('Piece', 1, 'Piece Gap Range'))",
         "2\n"},
        {piece(),
         "print(ombrile_Trigger_GetRuleElement('Scale Rule', '" + scale +
             "', 12),"
             " ombrile_Trigger_GetRuleElement('Scale Rule', '" +
             scale +
             "', -3),"
             " ombrile_Trigger_GetRuleElement('Scale Rule', 'nope', 0),"
             " ombrile_Trigger_GetRuleElement('Piece', 'x', 0))",
         "-1\t0\t-1\t-1\n"},
        {piece(),
         "ombrile_Trigger_SetRuleElement('Scale Rule', '" + scale +
             "', 1, 500)"
             " ombrile_Trigger_SetRuleElement('Scale Rule', '" +
             scale +
             "', 2, 0)"
             " print(ombrile_Trigger_GetRuleElement('Scale Rule', '" +
             scale +
             "', 1),"
             " ombrile_Trigger_GetRuleElement('Scale Rule', '" +
             scale + "', 2))",
         "127\t0\n"},
        {piece(), "print(ombrile_Trigger_GetPieceElapsedPercent() >= 0, ombrile_Trigger_GetPieceElapsedPercent() < 5)",
         "true\ttrue\n"},
        {piece(),
         "print(ombrile_Trigger_GetEnvelopePercent('Voice', '" + envelopeVoice +
             "', nil, 5),"
             " ombrile_Trigger_SetEnvelopePercent('Voice', '" +
             envelopeVoice + "', nil, 5))",
         "nil\tnil\n"},
        {piece(),
         "print(ombrile_Trigger_GetEnvelopePercent('Voice', 'nope', 'Volume', 5),"
         " ombrile_Trigger_SetEnvelopePercent('Voice', '" +
             envelopeVoice + "', 'Volume', 101, 3))",
         "-1\t-1\n"},
        {piece(),
         "ombrile_Trigger_SetEnvelopePercent('Voice', '" + envelopeVoice +
             "', 'Volume', 40, 200)"
             " print(ombrile_Trigger_GetEnvelopePercent('Voice', '" +
             envelopeVoice + "', 'Volume', 40))",
         "127\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(runIn(c.where, c.script.c_str()), c.printed);
    }
    // The envelope point itself is 127 in 16.16.
    Ombrile_File_ParameterInstance* envelope = voice()->parameterInstanceByName("Volume");
    ASSERT_NE(envelope, nullptr);
    ASSERT_TRUE(envelope->hasEnvelope());
    EXPECT_EQ(envelope->getEnvelope()[40], 127 * 65536);
}

TEST_F(LuaPieceTest, EmitListeningNoteQueuesAHeldNoteOnTheVoice) {
    voice()->parameterInstanceById(316)->setValue("function ob_trigger_bar(b) end");
    start();
    auto* v = static_cast<Voice*>(runtime(voice()));
    const int before = v->listeningQueue.count();
    runIn(voice(), "ombrile_Trigger_EmitListeningNote(true, 64, 90) ombrile_Trigger_EmitListeningNote(false, 300, -5)");
    ASSERT_EQ(v->listeningQueue.count(), before + 2);
    VoiceComposedNote* on = v->listeningQueue.lastNode()->prev->element;
    VoiceComposedNote* off = v->listeningQueue.last();
    EXPECT_EQ(on->pitch, 64);
    EXPECT_EQ(on->velocity, 90);
    EXPECT_EQ(on->noteOn, 1);
    EXPECT_EQ(on->duration, VoiceComposedNote::kHeld);
    EXPECT_EQ(on->harmonic, v->midiChannel != 9 ? 1 : 0);
    EXPECT_EQ(off->noteOn, 0);
    EXPECT_EQ(off->harmonic, 0);
    EXPECT_EQ(off->pitch, 127);
    EXPECT_EQ(off->velocity, 0);
}

TEST_F(LuaPieceTest, ComposedHookStampsControllersAtTheNoteTime) {
    voice()->parameterInstanceById(322)->setValue(
        "function ob_trigger_composed(on, c, p, v) print(on, c, p, v) ombrile_Trigger_EmitMidiCC(2, 1, 9, 30) end");
    start();
    ObRuntimeClass* object = runtime(voice());
    ASSERT_TRUE(object->hasHook(kObHookComposed));
    obLuaCallComposedHook(object, true, 3, 60, 100, 480);
    EXPECT_EQ(printed.joined(), "true\t3\t60\t100\n");
    EXPECT_EQ(object->getLuaEngine()->getComposedTime(), -1);  // only while the hook runs
    const qv_midi_event* last = nullptr;
    for (const qv_midi_event* e = document()->getPlayingFile()->getPostedEvents()->getHead(); e; e = e->next) last = e;
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->time, 960 * (480 + 30) / 60);
    EXPECT_EQ(std::vector<int>(last->bytes, last->bytes + 3), (std::vector<int>{0xB1, 1, 9}));
}

// What a start hook posts comes first in the first block, before the playing file's controller resets, and what
// it asks of the playing piece is already true.
TEST_F(LuaPieceTest, StartHookReachesThePlayingFile) {
    unit->setPieceParameter(14, "6:8");
    piece()->parameterInstanceById(312)->setValue(
        "function ob_trigger_start() ombrile_Trigger_EmitMidiCC(1, 7, 100) bar = ombrile_Trigger_GetBarDuration()"
        " end");
    start();
    EXPECT_EQ(runIn(piece(), "print(bar, ombrile_Trigger_GetBarDuration())"), "120\t120\n");
    const std::vector<std::array<int, 4>> out = blocks(1);
    auto at = [&](std::array<int, 4> event) { return std::find(out.begin(), out.end(), event) - out.begin(); };
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0], (std::array<int, 4>{0, 0xB0, 7, 100}));
    const auto allNotesOff = at({0, 0xB0, 123, 0});
    ASSERT_LT(allNotesOff, static_cast<long>(out.size()));
    EXPECT_EQ(at({0, 0xB0, 121, 0}), allNotesOff + 1);
}

// The escapes inside a playing piece: a bar hook or a start hook that tries one is stopped, the piece plays on
// and stops. Each runs in a child process, so a regression fails instead of hanging the suite.
class LuaPieceEscapeTest : public LuaPieceTest {
protected:
    void SetUp() override {}
};

TEST_F(LuaPieceEscapeTest, EscapesInHooksAreStoppedAndThePiecePlaysAndStops) {
    for (const auto& escape : kEscapes) {
        for (int parameter : {316, 313}) {
            SCOPED_TRACE(std::string(escape.script) + (parameter == 316 ? " (bar)" : " (start)"));
            expectInChild([&] {
                LuaPieceTest::SetUp();
                QvString script;
                script.set(parameter == 316 ? "function ob_trigger_bar(b) " : "function ob_trigger_start() ");
                script.append(escape.script);
                script.append(" end");
                voice()->parameterInstanceById(parameter)->setValue(script.c_str());
                start();
                blocks(5);
                EXPECT_TRUE(unit->isStarted());
                EXPECT_NEAR(unit->getPosition(), 2500.0, 1e-9);
                unit->setParameter(FxPOmbrile::kParamStop, 1);
                EXPECT_EQ(runtime(voice()), nullptr);
                unit.reset();
            });
        }
    }
}

TEST_F(LuaPieceTest, StartAndStopHooksRunOncePerPlay) {
    voice()->parameterInstanceById(313)->setValue("started = (started or 0) + 1 function ob_trigger_start() n = 1 end");
    voice()->parameterInstanceById(321)->setValue(
        "function ob_trigger_stop() ombrile_Trigger_Parameter_Set('Pitch', '45') end");
    start();
    EXPECT_EQ(runIn(voice(), "print(n, started)"), "1\t1\n");
    blocks(2);
    unit->setParameter(FxPOmbrile::kParamStop, 1);
    // The stop hook found its object whole and changed the document.
    EXPECT_STREQ(voice()->parameterInstanceByName("Pitch")->getText(), "45");
    EXPECT_EQ(runtime(voice()), nullptr);
}

}  // namespace

namespace {

// Voice 1 named "Lead", followed by voices 2 and 3 at every note.
class LeadAndFollowersTest : public LuaPieceTest {
protected:
    void makeLeadAndFollowers() {
        Ombrile_File_Object* voices = document()->objectByType(kPieceTypeVoice);
        while (voices->instanceCount() < 3) ASSERT_NE(document()->addNewInstance(voices, "Voice", nullptr), nullptr);
        ASSERT_TRUE(document()->renameInstance(voice(1), "Lead"));
        for (int i : {2, 3}) {
            voice(i)->parameterInstanceByName("Voice Type")->setValue("Follows");
            voice(i)->parameterInstanceByName("Follow Named Voice")->setValue("Lead");
            voice(i)->parameterInstanceByName("Follow Percent")->setValue("100");
        }
    }
};

// A follower's script that detaches the next follower of the same leader while the leader hands its note on.
TEST_F(LeadAndFollowersTest, FollowerScriptThatDetachesAnotherFollowerIsSafe) {
    makeLeadAndFollowers();
    voice(2)->parameterInstanceById(322)->setValue(
        "function ob_trigger_composed() ombrile_Trigger_Object_Parameter_Set('Voice', 3, 'Follow Named Voice', '?') "
        "end");
    start();
    auto* lead = static_cast<Voice*>(runtime(voice(1)));
    ASSERT_NE(lead, nullptr);
    ASSERT_EQ(lead->followers.count(), 2);
    blocks(8);
    // The second follower left at the first note and the walk over the followers went on safely.
    EXPECT_EQ(lead->followers.count(), 1);
    EXPECT_EQ(static_cast<Voice*>(runtime(voice(3)))->followedVoice, nullptr);
}

// Two followers whose scripts send each other to the back of the leader's followers: each note is still handed on
// only as many times as the leader has followers, so the block ends.
TEST_F(LeadAndFollowersTest, FollowersThatKeepReorderingEachOtherDoNotHoldTheBlock) {
    makeLeadAndFollowers();
    for (int i : {2, 3}) {
        const std::string other = std::to_string(5 - i);
        voice(i)->parameterInstanceById(322)->setValue(
            ("handed = (handed or 0) + 1 function ob_trigger_composed() handed = handed + 1 "
             "ombrile_Trigger_Object_Parameter_Set('Voice', " +
             other + ", 'Follow Named Voice', 'Lead') end")
                .c_str());
    }
    start();
    auto* lead = static_cast<Voice*>(runtime(voice(1)));
    ASSERT_NE(lead, nullptr);
    blocks(8);
    EXPECT_EQ(lead->followers.count(), 2);
    EXPECT_EQ(runIn(voice(2), "print(handed > 1)"), "true\n");
}

}  // namespace

namespace {

// A listening voice whose composed-note hook answers every note it hears with two more for the same voice: the
// notes queued while the queue is consumed wait for the next span, and the queue stays bounded, so every block
// ends (before, the first block never did).
TEST_F(LuaPieceTest, NotesQueuedByAHookWhileTheQueueIsConsumedWaitForTheNextSpan) {
    voice()->parameterInstanceByName("Voice Type")->setValue("Listening");
    voice()->parameterInstanceById(316)->setValue(
        "function ob_trigger_bar(b) if b == 1 then ombrile_Trigger_EmitListeningNote(true, 60, 100) "
        "ombrile_Trigger_EmitListeningNote(true, 61, 100) end end");
    voice()->parameterInstanceById(322)->setValue(
        "heard = 0 function ob_trigger_composed(on) heard = heard + 1 "
        "ombrile_Trigger_EmitListeningNote(not on, 60, 90) ombrile_Trigger_EmitListeningNote(on, 60, 90) end");
    start();
    auto* v = static_cast<Voice*>(runtime(voice()));
    ASSERT_NE(v, nullptr);
    blocks(1);
    // The first block heard the first note of the bar hook (61 came while 60 was held); the answers wait.
    EXPECT_EQ(runIn(voice(), "print(heard)"), "1\n");
    EXPECT_EQ(v->listeningQueue.count(), 2);
    blocks(12);
    EXPECT_LE(v->listeningQueue.count(), 4);
    EXPECT_EQ(runIn(voice(), "print(heard >= 13)"), "true\n");
}

// Notes and controllers a script makes are engine records, outside the state's memory: each costs the call part
// of its instruction budget, and a voice's listening queue holds a bounded number.
TEST_F(LuaPieceTest, AHookCannotFloodTheEngineWithNotesOrControllers) {
    voice()->parameterInstanceById(316)->setValue(
        "function ob_trigger_bar(b) for i = 1, 1000000 do ombrile_Trigger_EmitListeningNote(true, 60, 100) "
        "ombrile_Trigger_EmitMidiCC(1, 7, 1, 100000) end end");
    start();
    auto* v = static_cast<Voice*>(runtime(voice()));
    ASSERT_NE(v, nullptr);
    blocks(1);
    EXPECT_EQ(v->listeningQueue.count(), Voice::kListeningQueueLimit);
    EXPECT_NE(printed.joined().find(QvLuaEngine::kBudgetMessage), std::string::npos) << printed.joined();
    EXPECT_LT(document()->getPlayingFile()->getPostedEvents()->getCount(), 5000);
}

}  // namespace
