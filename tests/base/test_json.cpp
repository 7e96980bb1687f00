#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "base/QvJson.h"

namespace {

struct Outcome {
    std::string events;
    bool accepted = true;
    bool done = false;
    int error = 0;
    size_t fed = 0;  // characters accepted before the rejection
};

std::string show(const char* p, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            s += hex;
        }
    }
    return s;
}

int record(void* context, int type, const JsonValue* v) {
    auto& out = *static_cast<std::string*>(context);
    if (!out.empty()) out += ' ';
    char num[64];
    switch (type) {
        case JSON_T_ARRAY_BEGIN:
            out += '[';
            break;
        case JSON_T_ARRAY_END:
            out += ']';
            break;
        case JSON_T_OBJECT_BEGIN:
            out += '{';
            break;
        case JSON_T_OBJECT_END:
            out += '}';
            break;
        case JSON_T_INTEGER:
            std::snprintf(num, sizeof num, "i%d", v->integerValue);
            out += num;
            break;
        case JSON_T_FLOAT:
            std::snprintf(num, sizeof num, "d%g", v->floatValue);
            out += num;
            break;
        case JSON_T_NULL:
            out += "null";
            break;
        case JSON_T_TRUE:
            out += "true";
            break;
        case JSON_T_FALSE:
            out += "false";
            break;
        case JSON_T_STRING:
            out += "s" + show(v->str.value, v->str.length);
            break;
        case JSON_T_KEY:
            out += "k" + show(v->str.value, v->str.length);
            break;
        default:
            out += "?";
            break;
    }
    return 1;
}

Outcome parse(const std::string& text, int depth = 19, bool comments = true) {
    Outcome r;
    JsonConfig config;
    jsonConfigInit(&config);
    config.callback = record;
    config.callbackContext = &r.events;
    config.depth = depth;
    config.allowComments = comments;
    JsonParser* p = jsonParserNew(&config);
    EXPECT_NE(p, nullptr);
    for (char c : text) {
        if (!jsonParserFeedChar(p, static_cast<unsigned char>(c))) {
            r.accepted = false;
            break;
        }
        ++r.fed;
    }
    if (r.accepted) r.done = jsonParserDone(p);
    r.error = jsonParserGetError(p);
    jsonParserDelete(p);
    return r;
}

struct Case {
    const char* text;
    const char* events;
};

TEST(JsonParser, AcceptedTextsGiveTheirEvents) {
    const Case cases[] = {
        {"[1,2]", "[ i1 i2 ]"},
        {"{\"a\":true}", "{ ka true }"},
        {"{}", "{ }"},
        {"[]", "[ ]"},
        {" [ null , false ] ", "[ null false ]"},
        {"{\"a\":{},\"b\":[[]],\"c\":\"x\"}", "{ ka { } kb [ [ ] ] kc sx }"},
        {"[1.]", "[ d1 ]"},
        {"[-12,0,-0,3.25,-0.5e2,1E+2,1.e1,7e-1]", "[ i-12 i0 i0 d3.25 d-50 d100 d10 d0.7 ]"},
        {"[2147483647,-2147483648,2147483648,-99999999999]", "[ i2147483647 i-2147483648 i2147483647 i-2147483648 ]"},
        {"[\"\\u00e9\"]", "[ s\\xC3\\xA9 ]"},
        {"[\"\\ud83d\\ude00\"]", "[ s\\xF0\\x9F\\x98\\x80 ]"},
        {"[\"\\u0041\\u20AC\"]", "[ sA\\xE2\\x82\\xAC ]"},
        {"[\"\\b\\f\\n\\r\\t\\/\\\\\\\"\"]", "[ s\\x08\\x0C\\x0A\\x0D\\x09/\\\" ]"},
        {"[\"caf\xC3\xA9 \"]", "[ scaf\\xC3\\xA9  ]"},
        {"{\"k\\u0031\" : 1 }", "{ kk1 i1 }"},
        {"/* lead */ [1 /* a */, /**/ 2 /***/] /* trail */", "[ i1 i2 ]"},
        {"{/*a*/\"a\"/*b*/:/*c*/1/*d*/}", "{ ka i1 }"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Outcome r = parse(c.text);
        EXPECT_TRUE(r.accepted) << c.text << " error " << r.error;
        EXPECT_TRUE(r.done) << c.text;
        EXPECT_EQ(r.events, c.events) << c.text;
    }
}

struct Rejection {
    const char* text;
    int error;
    size_t fedBefore;  // characters accepted before the rejected one
    const char* events;
};

TEST(JsonParser, RejectedTextsStopWithTheirErrorCode) {
    const Rejection cases[] = {
        {"5", JSON_E_INVALID_CHAR, 0, ""},
        {"\"a\"", JSON_E_INVALID_CHAR, 0, ""},
        {"]", JSON_E_UNBALANCED_COLLECTION, 0, ""},
        {"[01]", JSON_E_INVALID_NUMBER, 2, "["},
        {"[-]", JSON_E_INVALID_NUMBER, 2, "["},
        {"[1e]", JSON_E_INVALID_NUMBER, 3, "["},
        {"[1.5.]", JSON_E_INVALID_NUMBER, 4, "["},
        {"[\"\\udc00\"]", JSON_E_INVALID_UNICODE_SEQUENCE, 7, "["},
        {"[\"\\ud83dx\"]", JSON_E_INVALID_UNICODE_SEQUENCE, 8, "["},
        {"[\"\\ud83d\\u0041\"]", JSON_E_INVALID_UNICODE_SEQUENCE, 13, "["},
        {"[\"\\u12g4\"]", JSON_E_INVALID_UNICODE_SEQUENCE, 6, "["},
        {"[\"\\x\"]", JSON_E_INVALID_ESCAPE_SEQUENCE, 3, "["},
        {"[\"a\tb\"]", JSON_E_INVALID_CHAR, 3, "["},
        {"[\"a\nb\"]", JSON_E_INVALID_CHAR, 3, "["},
        {"[\"a\x01\"]", JSON_E_INVALID_CHAR, 3, "["},
        {"[1,\x7F]", JSON_E_INVALID_CHAR, 3, "[ i1"},
        {"[tru]", JSON_E_INVALID_KEYWORD, 4, "["},
        {"[nul/**/]", JSON_E_INVALID_KEYWORD, 4, "["},
        {"[tru/**/]", JSON_E_INVALID_KEYWORD, 4, "["},
        {"[1,]", JSON_E_INVALID_CHAR, 3, "[ i1"},
        {"{\"a\" 1}", JSON_E_EXPECTED_COLON, 5, "{ ka"},
        {"{1:2}", JSON_E_EXPECTED_KEY, 1, "{"},
        {"{\"a\":1,}", JSON_E_EXPECTED_KEY, 7, "{ ka i1"},
        {"[1}", JSON_E_UNBALANCED_COLLECTION, 2, "["},
        {"{\"a\":1]", JSON_E_UNBALANCED_COLLECTION, 6, "{ ka"},
        {"[1][2]", JSON_E_INVALID_CHAR, 3, "[ i1 ]"},
        {"[1],", JSON_E_INVALID_CHAR, 3, "[ i1 ]"},
    };
    for (const auto& c : cases) {
        Outcome r = parse(c.text);
        EXPECT_FALSE(r.accepted) << c.text;
        EXPECT_EQ(r.error, c.error) << c.text;
        EXPECT_EQ(r.fed, c.fedBefore) << c.text;
        EXPECT_EQ(r.events, c.events) << c.text;
    }
}

TEST(JsonParser, CommentsOnlyWhenAllowed) {
    EXPECT_TRUE(parse("/* c */[1]", 19, true).done);
    Outcome r = parse("/* c */[1]", 19, false);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.fed, 0u);
    EXPECT_FALSE(parse("[1/* c */]", 19, false).accepted);
    // A comment that is never closed leaves the text incomplete.
    Outcome open = parse("[1] /* c", 19, true);
    EXPECT_TRUE(open.accepted);
    EXPECT_FALSE(open.done);
}

TEST(JsonParser, NestingDepth) {
    std::string nineteen(19, '[');
    Outcome ok = parse(nineteen + std::string(19, ']'), 19);
    EXPECT_TRUE(ok.done);
    Outcome deep = parse(std::string(20, '['), 19);
    EXPECT_FALSE(deep.accepted);
    EXPECT_EQ(deep.error, JSON_E_NESTING_DEPTH_REACHED);
    EXPECT_EQ(deep.fed, 19u);

    Outcome zero = parse("[[]]", 0);  // 0 is taken as 1
    EXPECT_EQ(zero.error, JSON_E_NESTING_DEPTH_REACHED);
    EXPECT_EQ(zero.fed, 1u);

    // Unlimited nesting grows past the built-in stack, and a huge limit allocates only what is used.
    for (int depth : {-1, 1 << 30}) {
        Outcome unlimited = parse(std::string(1000, '[') + std::string(1000, ']'), depth);
        EXPECT_TRUE(unlimited.done) << depth;
    }
}

TEST(JsonParser, DoneNeedsACompleteTopLevelValue) {
    const struct {
        const char* text;
        bool done;
    } cases[] = {{"", true},      {"  ", true},      {"[1]", true},      {"[1] ", true},  {"[1", false},
                 {"[[1]", false}, {"{\"a\"", false}, {"{\"a\":", false}, {"[\"ab", false}};
    for (const auto& c : cases) {
        Outcome r = parse(c.text);
        ASSERT_TRUE(r.accepted) << c.text;
        EXPECT_EQ(r.done, c.done) << c.text;
        EXPECT_EQ(r.error, c.done ? 0 : JSON_E_UNBALANCED_COLLECTION) << c.text;
    }
}

TEST(JsonParser, LongStringGrowsTheBufferAndArrivesWhole) {
    std::string body;
    for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
    Outcome r = parse("[\"" + body + "\",\"" + body + "\\u00e9\"]");
    EXPECT_TRUE(r.done);
    EXPECT_EQ(r.events, "[ s" + body + " s" + body + "\\xC3\\xA9 ]");
}

TEST(JsonParser, FloatsAsTextWhenHandledManually) {
    JsonConfig config;
    jsonConfigInit(&config);
    config.handleFloatsManually = 1;
    std::string got;
    config.callbackContext = &got;
    config.callback = [](void* ctx, int type, const JsonValue* v) {
        if (type == JSON_T_FLOAT) *static_cast<std::string*>(ctx) += std::string(v->str.value, v->str.length) + "|";
        return 1;
    };
    const char text[] = "[1.50 , -2e3\n, 7]";
    EXPECT_TRUE(jsonParseText(&config, text, sizeof text - 1));
    EXPECT_EQ(got, "1.50|-2e3|");
}

TEST(JsonParser, CallbackReturningZeroStopsWithoutError) {
    JsonConfig config;
    jsonConfigInit(&config);
    int calls = 0;
    config.callbackContext = &calls;
    config.callback = [](void* ctx, int type, const JsonValue*) {
        ++*static_cast<int*>(ctx);
        return type == JSON_T_INTEGER ? 0 : 1;
    };
    JsonParser* p = jsonParserNew(&config);
    const char* text = "[1,2]";
    int results[5];
    for (int i = 0; i < 5; ++i) results[i] = jsonParserFeedChar(p, text[i]);
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(results[2], 0);  // the comma emits the integer, which stops the parse
    EXPECT_EQ(results[3], 0);  // and the parser stays stopped
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(jsonParserGetError(p), 0);
    jsonParserDelete(p);
}

TEST(JsonParser, InvalidFeedsAndNullArguments) {
    JsonParser* p = jsonParserNew(nullptr);  // defaults, no callback
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(jsonParserFeedChar(p, '['), 1);
    EXPECT_EQ(jsonParserFeedChar(p, -1), 0);
    EXPECT_EQ(jsonParserGetError(p), JSON_E_INVALID_CHAR);
    jsonParserDelete(p);
    p = jsonParserNew(nullptr);
    EXPECT_EQ(jsonParserFeedChar(p, 256), 0);
    jsonParserDelete(p);
    jsonParserDelete(nullptr);
    jsonConfigInit(nullptr);
    EXPECT_EQ(jsonParserFeedChar(nullptr, '['), 0);

    JsonConfig config;
    jsonConfigInit(&config);
    EXPECT_EQ(config.depth, 127);
    EXPECT_EQ(config.callback, nullptr);
    // A text stops at its first NUL byte.
    int error = -1;
    EXPECT_TRUE(jsonParseText(&config, "[1]\0garbage", 11, &error));
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(jsonParseText(&config, "[1", 2, &error));
    EXPECT_EQ(error, JSON_E_UNBALANCED_COLLECTION);
}

TEST(JsonParser, NumbersIgnoreTheProcessLocale) {
    const char* chosen = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name)) {
            chosen = name;
            break;
        }
    }
    if (!chosen) GTEST_SKIP() << "no locale with a decimal comma installed";
    JsonConfig config;
    jsonConfigInit(&config);
    std::vector<double> floats;
    config.callbackContext = &floats;
    config.callback = [](void* ctx, int type, const JsonValue* v) {
        if (type == JSON_T_FLOAT) static_cast<std::vector<double>*>(ctx)->push_back(v->floatValue);
        return 1;
    };
    const char text[] = "[1.5,-0.25e1]";
    bool ok = jsonParseText(&config, text, sizeof text - 1);
    std::setlocale(LC_NUMERIC, "C");
    EXPECT_TRUE(ok);
    EXPECT_EQ(floats, (std::vector<double>{1.5, -2.5})) << chosen;
}

}  // namespace
