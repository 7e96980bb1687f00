// Content sniffing, the meta music-object base and the composition carried in a music object.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "players/MusicContentSniffer.h"
#include "players/QssMomMidifileMetaOmbrile.h"
#include "midi/QssMomMidifile.h"
#include "synth/QssMomFileNode.h"
#include "tests/players/PlayerFixture.h"

namespace {

using playerfix::RecordingRenderer;

std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> moduleOf(int32_t size, const char* signature) {
    std::vector<uint8_t> m(static_cast<size_t>(size), 0);
    if (size >= 1084) std::memcpy(m.data() + 1080, signature, 4);
    return m;
}

class Sniffer : public playerfix::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(renderer.init(&sound, nullptr));
    }
    int32_t sniff(const std::vector<uint8_t>& data) {
        analysis.clear();
        analysis.soundContext = &sound;
        return sniffMusicData(&analysis, static_cast<int32_t>(data.size()), data.data(), &renderer, nullptr);
    }
    void TearDown() override {
        if (analysis.meta) analysis.meta->release();
        analysis.meta = nullptr;
    }
    RecordingRenderer renderer;
    QSSMOMMETA_ANALYSE analysis;
};

TEST_F(Sniffer, RecognisesEachKindByItsFirstBytesAndRefusesWhatItCannotPlay) {
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t result;
        int32_t type;
        bool dryFilterOff;
    };
    const std::vector<Case> cases = {
        {"MTh", bytesOf("MTh"), -999, -996, false},
        {"bare MThd", bytesOf("MThd"), 0, 0, false},
        {"package", bytesOf("UZM2\0\0\0\0"), -999, 1, true},
        {"package, new magic", bytesOf("WEM2...."), -999, 1, true},
        {"package share URL", bytesOf(std::string(wembricUrlPrefix()) + "AAAA"), -999, 1, true},
        {"SMAF", bytesOf("MMMD...."), -999, 2, false},
        {"MFi", bytesOf("melo...."), -999, 9, false},
        {"XMF 1", bytesOf("XMF_1.00"), -999, 7, false},
        {"XMF 2", bytesOf("XMF_2.00"), -999, 8, false},
        {"module of 1083 bytes", moduleOf(1083, "M.K."), -996, -996, false},
        {"module of 1084 bytes", moduleOf(1084, "M.K."), -999, 3, true},
        {"16-channel module", moduleOf(2000, "16CH"), -999, 3, true},
        {"empty RTTTL settings", bytesOf("x::c"), -999, 5, false},
        {"RTTTL name::", bytesOf("name::cdefg"), -999, 5, false},
        {"RTTTL settings", bytesOf("n:d=4:c"), -999, 5, false},
        {"no = before the second colon", bytesOf("a:b:c"), -996, -996, false},
        {"a third colon", bytesOf("n:d=4:c:"), -996, -996, false},
        {"iMelody", bytesOf("BEGIN:IMELODY\nVERSION:1.2"), -999, 6, false},
        {"XML without a composition", bytesOf("<?xml version=\"1.0\"?><other/>"), -996, -996, false},
        {"composition that does not load", bytesOf(std::string(pieceShareUrlPrefix()) + "!!!!"), -999, 4, true},
    };
    // Three bytes are too short to sniff, but they make a ring tone all the same.
    EXPECT_EQ(isRtttlText(3, reinterpret_cast<const uint8_t*>("x::")), 1);
    EXPECT_EQ(isRtttlText(5, reinterpret_cast<const uint8_t*>("a:b:c")), 0);
    // The scan stays inside the size it is given.
    EXPECT_EQ(isRtttlText(2, reinterpret_cast<const uint8_t*>("x::")), 0);
    for (const Case& c : cases) {
        renderer.calls.clear();
        EXPECT_EQ(sniff(c.data), c.result) << c.what;
        EXPECT_EQ(analysis.contentType, c.type) << c.what;
        EXPECT_EQ(renderer.count(11), c.dryFilterOff ? 1 : 0) << c.what;
        if (c.dryFilterOff) EXPECT_EQ(renderer.calls.front(), std::make_pair(11, std::string())) << c.what;
        EXPECT_EQ(analysis.meta, nullptr) << c.what;
    }
}

TEST_F(Sniffer, ACompositionLoadsIntoARendererDrivenMetaObject) {
    const std::string url = compositionBytes(4);
    uint8_t isUrl = 0;
    EXPECT_TRUE(isOmbrileContent(reinterpret_cast<const uint8_t*>(url.data()), static_cast<int32_t>(url.size()), &isUrl));
    EXPECT_EQ(isUrl, 1);
    ASSERT_EQ(sniff(bytesOf(url)), 0);
    EXPECT_EQ(analysis.contentType, 4);
    EXPECT_EQ(analysis.metaPlays, 1);
    ASSERT_NE(analysis.meta, nullptr);
    EXPECT_EQ(analysis.meta->kind(), 4);
    auto* meta = dynamic_cast<QssMomMidifileMetaOmbrile*>(analysis.meta);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(analysis.rendererDriven, meta);
    EXPECT_EQ(meta->query(16), reinterpret_cast<intptr_t>(meta->compositionUnit()));
    EXPECT_EQ(meta->convert(), 0);

    const std::string xml = "<?xml version=\"1.0\"?>\n<ombrile>";
    EXPECT_TRUE(isOmbrileContent(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<int32_t>(xml.size()), &isUrl));
    EXPECT_EQ(isUrl, 0);
    // The root element must lie inside the data.
    EXPECT_FALSE(isOmbrileContent(reinterpret_cast<const uint8_t*>(xml.data()), static_cast<int32_t>(xml.size()) - 1, &isUrl));
}

class BareMeta : public QssMomMidifileMeta {
public:
    bool load(const uint8_t*, int32_t, QssMom* r, QSSMOMMETA_ANALYSE* a) override { return initBase(r, a); }
    int32_t convert() override { return 0; }
};

TEST(MetaBase, AnswersEveryOptionalOperationWithItsDefault) {
    BareMeta meta;
    ASSERT_TRUE(meta.load(nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(meta.kind(), 0);
    EXPECT_EQ(meta.query(16), 0);
    EXPECT_EQ(meta.configure("x"), 0);
    EXPECT_EQ(meta.process(nullptr, nullptr), 0);
    EXPECT_EQ(meta.setParameter(14, 1), 0);
    EXPECT_EQ(meta.compositionUnit(), nullptr);
    EXPECT_EQ(meta.sampleSynthModel(), nullptr);
    QvString text("left over");
    EXPECT_TRUE(meta.getPieceText(text));
    EXPECT_STREQ(text.c_str(), "");
    text = "left over";
    EXPECT_FALSE(meta.getFxmsText(text));
    EXPECT_STREQ(text.c_str(), "");
    EXPECT_FALSE(meta.getEffectsText(text));
    EXPECT_FALSE(meta.setFxmsText("<fxms l=\"1\"></fxms>"));
    EXPECT_FALSE(meta.setEffectsText(""));
    EXPECT_FALSE(meta.setPieceText(""));
    EXPECT_FALSE(meta.exportPackage(nullptr));
}

class MetaOmbrile : public playerfix::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        ASSERT_TRUE(renderer.init(&sound, nullptr));
        analysis.clear();
        analysis.soundContext = &sound;
        analysis.options = &options;
        options.transpose = -3;
        url = compositionBytes(4);
        meta = new QssMomMidifileMetaOmbrile();
        ASSERT_TRUE(meta->load(reinterpret_cast<const uint8_t*>(url.data()), static_cast<int32_t>(url.size()), &renderer,
                               &analysis));
    }
    void TearDown() override {
        if (meta) meta->release();
    }
    std::vector<std::string> lineSets() const {
        std::vector<std::string> texts;
        for (const auto& c : renderer.calls)
            if (c.first == 17) texts.push_back(c.second);
        return texts;
    }
    static std::string emptySet(int line) { return "<fxms l=\"" + std::to_string(line) + "\" p=\"0\"> </fxms>"; }

    RecordingRenderer renderer;
    QSSMOMMETA_ANALYSE analysis;
    MidifileLoadOptions options;
    std::string url;
    QssMomMidifileMetaOmbrile* meta = nullptr;
};

TEST_F(MetaOmbrile, LoadPassesTheTransposeAndAnEmptyPieceText) {
    EXPECT_EQ(renderer.calls.front().first, 36);
    EXPECT_EQ(meta->kind(), 4);
    QvString text("x");
    EXPECT_TRUE(meta->getPieceText(text));
    EXPECT_STREQ(text.c_str(), "");
}

TEST_F(MetaOmbrile, NetworkSetTextsResetAllSixteenLines) {
    renderer.calls.clear();
    const std::string second = "<fxms l=\"3\" p=\"2\">B</fxms>";
    ASSERT_TRUE(meta->setFxmsText(("<fxms l=\"3\" p=\"1\">A</fxms>" + second + "<fxms l=\"20\">C</fxms>").c_str()));
    std::vector<std::string> sets = lineSets();
    ASSERT_EQ(sets.size(), 16u);
    int empty = 0;
    for (int line = 0; line < 16; ++line) {
        if (line == 3)
            EXPECT_EQ(sets[3], second);
        else
            EXPECT_EQ(sets[static_cast<size_t>(line)], emptySet(line));
        empty += sets[static_cast<size_t>(line)] == emptySet(line);
    }
    EXPECT_EQ(empty, 15);

    // A line that does not begin with a digit is line 0; an unterminated block ends the scan.
    renderer.calls.clear();
    const std::string zero = "<fxms l=\"x\">Z</fxms>";
    ASSERT_TRUE(meta->setFxmsText((zero + "<fxms l=\"5\">never closed").c_str()));
    sets = lineSets();
    ASSERT_EQ(sets.size(), 16u);
    EXPECT_EQ(sets[0], zero);
    EXPECT_EQ(sets[5], emptySet(5));

    renderer.calls.clear();
    ASSERT_TRUE(meta->setEffectsText("<effects/>"));
    ASSERT_EQ(renderer.calls.size(), 1u);
    EXPECT_EQ(renderer.calls[0], std::make_pair(16, std::string("<effects/>")));
}

TEST_F(MetaOmbrile, ANewPieceStartsAtOnceOnlyWhenThePreviousOnePlayed) {
    FxPOmbrile* unit = meta->ombrileUnit();
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(meta->setPieceText(url.c_str()));
    EXPECT_FALSE(unit->isStarted());
    ASSERT_EQ(meta->setParameter(FxPOmbrile::kParamStart, 1), 0);
    ASSERT_TRUE(unit->isStarted());
    ASSERT_TRUE(meta->setPieceText(url.c_str()));
    EXPECT_TRUE(unit->isStarted());
}

TEST_F(MetaOmbrile, APieceTheUnitCannotLoadFailsTheLoad) {
    auto* other = new QssMomMidifileMetaOmbrile();
    analysis.rendererDriven = nullptr;
    const std::string junk = std::string(pieceShareUrlPrefix()) + "!!!!";
    EXPECT_FALSE(other->load(reinterpret_cast<const uint8_t*>(junk.data()), static_cast<int32_t>(junk.size()), &renderer,
                             &analysis));
    EXPECT_EQ(other->compositionUnit(), nullptr);
    EXPECT_EQ(analysis.rendererDriven, nullptr);
    other->release();
}

}  // namespace
