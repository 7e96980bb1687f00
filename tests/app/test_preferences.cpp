#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/RaveloxPreferences.h"
#include "base/QvContext.h"
#include "tests/FileWriteLayers.h"
#include "tests/app/AppHarness.h"

namespace apptest {
namespace {

class Preferences : public AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        setDevices({"Wave Out"}, {"Wave In"});
    }
    // The name lists and the current names as the window sets them up: the first of each list current.
    void setDevices(const std::vector<const char*>& outputs, const std::vector<const char*>& inputs) {
        context->getOutputDeviceNames().clear();
        context->getInputDeviceNames().clear();
        for (const char* n : outputs) context->getOutputDeviceNames().append(n);
        for (const char* n : inputs) context->getInputDeviceNames().append(n);
        context->getOutputDeviceName() = outputs.empty() ? "" : outputs[0];
        context->getInputDeviceName() = inputs.empty() ? "" : inputs[0];
    }
    static std::string document(const std::string& children) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ravelox>\n" + children + "</ravelox>\n";
    }
    static std::string element(const std::string& name, const std::string& attribute) {
        return "  <" + name + " " + attribute + "/>\n";
    }
    static std::string value(const std::string& name, const std::string& v) {
        return element(name, "value=\"" + v + "\"");
    }
};

TEST_F(Preferences, ReadingCases) {
    const std::string kept = root + "/kept.ravelox";
    writeText(kept, "x");
    const std::string gone = root + "/gone.ravelox";
    const std::string accented = "Sortie \xC3\x89" "couteurs \xE2\x99\xAA";  // "Sortie Écouteurs ♪"
    struct Case {
        const char* what;
        std::string primary;   // written at the first location when not empty
        std::string fallback;  // written at the second when not empty
        std::vector<const char*> outputs = {"Wave Out"};
        bool hostedInPlugin = false;
        std::string output = "Wave Out";
        std::string input = "Wave In";
        bool update = true;
        std::vector<std::string> recent = {};
    };
    const std::vector<Case> cases = {
        {"no file: the defaults", "", ""},
        {"the fallback is read", "", document(value("checkforupdateatstart", "0")), {"Wave Out"}, false, "Wave Out",
         "Wave In", false},
        {"the first location wins over the fallback", document(value("checkforupdateatstart", "1")),
         document(value("checkforupdateatstart", "0"))},
        {"\"true\" is on", document(value("checkforupdateatstart", "true")), ""},
        {"\"yes\" is on", document(value("checkforupdateatstart", " yes")), ""},
        {"\"1\" is on", document(value("checkforupdateatstart", "1")), ""},
        {"\"0\" is off", document(value("checkforupdateatstart", "0")), "", {"Wave Out"}, false, "Wave Out", "Wave In",
         false},
        {"\"false\" is off", document(value("checkforupdateatstart", "false")), "", {"Wave Out"}, false, "Wave Out",
         "Wave In", false},
        {"an empty value is off", document(value("checkforupdateatstart", "")), "", {"Wave Out"}, false, "Wave Out",
         "Wave In", false},
        {"no value is on", document(element("checkforupdateatstart", "other=\"0\"")), ""},
        {"\"Wave In\" is no output", document(value("audiodeviceoutput", "Wave In")), ""},
        {"the later of two outputs wins",
         document(value("audiodeviceoutput", "Second") + value("audiodeviceoutput", "Third")), "",
         {"Wave Out", "Second", "Third"}, false, "Third"},
        {"a later output not in the list leaves the earlier",
         document(value("audiodeviceoutput", "Second") + value("audiodeviceoutput", "Gone")), "",
         {"Wave Out", "Second"}, false, "Second"},
        {"an input in the list", document(value("audiodeviceinput", "Wave In")), ""},
        {"a plug-in takes any stored name", document(value("audiodeviceoutput", accented)), "", {}, true, accented},
        {"other elements and the root's name are ignored",
         "<?xml version=\"1.0\"?>\n<other><thing value=\"0\"/>" + value("checkforupdateatstart", "0") + "</other>", "",
         {"Wave Out"}, false, "Wave Out", "Wave In", false},
        {"a deleted recent file is dropped", document(element("mru", "list=\"" + kept + "&#10;" + gone + "\"")), "",
         {"Wave Out"}, false, "Wave Out", "Wave In", true, {kept}},
        {"an unmatched quote keeps the defaults", "<ravelox><checkforupdateatstart value=\"0/></ravelox>", ""},
        {"a cut document keeps the defaults", "<ravelox><checkforupdateatstart value=\"0\"/", ""},
        {"a missing '=' keeps the defaults", "<ravelox><checkforupdateatstart value \"0\"/></ravelox>", ""},
        {"text that is no XML keeps the defaults", "\x01\x02 not xml", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(config);
        if (!c.primary.empty()) writeText(preferencesPath(), c.primary);
        if (!c.fallback.empty()) writeText(fallbackPath(), c.fallback);
        setDevices(c.outputs, {"Wave In"});
        RaveloxPreferences p;
        p.load(context.get(), c.hostedInPlugin);
        EXPECT_EQ(p.file.getFullPathName().toStdString(), preferencesPath().string());
        EXPECT_STREQ(context->getOutputDeviceName().c_str(), c.output.c_str());
        EXPECT_STREQ(context->getInputDeviceName().c_str(), c.input.c_str());
        EXPECT_EQ(p.checkForUpdateAtStart, c.update);
        std::vector<std::string> recent;
        for (const juce::String& f : p.recentFiles.getFiles()) recent.push_back(f.toStdString());
        EXPECT_EQ(recent, c.recent);

        // Saving writes the first location only, with what was read.
        ASSERT_TRUE(p.save(context.get()));
        if (!c.fallback.empty()) EXPECT_EQ(readText(fallbackPath()), c.fallback);
        const std::string written = readText(preferencesPath());
        EXPECT_NE(written.find("<audiodeviceoutput value=\"" + c.output + "\"/>"), std::string::npos) << written;
        EXPECT_EQ(written.find(gone), std::string::npos);
        RaveloxPreferences again;
        setDevices(c.outputs, {"Wave In"});
        again.load(context.get(), c.hostedInPlugin);
        EXPECT_STREQ(context->getOutputDeviceName().c_str(), c.output.c_str());
        EXPECT_EQ(again.checkForUpdateAtStart, c.update);
        EXPECT_EQ(again.recentFiles.getFiles(), p.recentFiles.getFiles());
    }
}

TEST_F(Preferences, WrittenFileByteForByte) {
    const std::string a = root + "/a.ravelox", b = root + "/b & \"c\".ravelox";
    writeText(a, "x");
    writeText(b, "x");
    writeText(preferencesPath(),
              document(element("mru", "list=\"" + a + "&#10;" + root + "/b &amp; &quot;c&quot;.ravelox\"")));
    setDevices({"Wave Out", "Casque \xC3\xA9tendu <2>"}, {"Wave In"});
    RaveloxPreferences p;
    p.load(context.get(), false);
    context->getOutputDeviceName() = "Casque \xC3\xA9tendu <2>";
    p.checkForUpdateAtStart = false;
    ASSERT_TRUE(p.save(context.get()));
    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "\n"
        "<ravelox>\n"
        "  <mru list=\"" + a + "&#10;" + root + "/b &amp; &quot;c&quot;.ravelox\"/>\n"
        "  <audiodeviceoutput value=\"Casque \xC3\xA9tendu &lt;2&gt;\"/>\n"
        "  <audiodeviceinput value=\"Wave In\"/>\n"
        "  <checkforupdateatstart value=\"0\"/>\n"
        "</ravelox>\n";
    EXPECT_EQ(readText(preferencesPath()), expected);
    EXPECT_EQ(std::distance(fs::directory_iterator(preferencesPath().parent_path()), {}), 1) << "no temporary file";
}

TEST_F(Preferences, AFailedWriteLeavesTheOldFile) {
    const std::string old = document(value("checkforupdateatstart", "0"));
    writeText(preferencesPath(), old);
    RaveloxPreferences p;
    p.load(context.get(), false);
    p.checkForUpdateAtStart = true;
    // A full disk.
    {
        filewrites::RefusingWriteLayer full(filewrites::RefusingWriteLayer::kWrite);
        EXPECT_FALSE(p.save(context.get()));
        EXPECT_EQ(full.refusals, 1);
    }
    EXPECT_EQ(readText(preferencesPath()), old);
    ASSERT_TRUE(p.save(context.get()));
    EXPECT_NE(readText(preferencesPath()), old);

    // No folder can be made where a file stands.
    fs::remove_all(config);
    writeText(fs::path(config) / "ravelox", "a file");
    EXPECT_FALSE(p.save(context.get()));
    EXPECT_EQ(readText(fs::path(config) / "ravelox"), "a file");
}

// The document a saver process writes: ten recent files of a length its own, so that two documents mixed
// into one file show.
RaveloxPreferences saverDocument(int saver) {
    RaveloxPreferences p;
    juce::String lines;
    for (int i = 0; i < RaveloxRecentFiles::kMaxFiles; ++i)
        lines << "/" << juce::String::repeatedString(juce::String::charToString('a' + saver), 3000 * (saver + 1)) << i
              << "\n";
    p.recentFiles.restoreFromString(lines);
    return p;
}

constexpr int kSavers = 4;
constexpr int kSavesEach = 60;

// The program and plug-in hosts save the one file at once: each saver process replaces it whole, so a reader at
// any moment, and the file they leave, is one process's document, never a mixture or a part.
TEST_F(Preferences, ProcessesSavingAtOnceLeaveOneWholeFile) {
    std::vector<std::string> documents;
    for (int i = 0; i < kSavers; ++i) documents.push_back(saverDocument(i).documentText(nullptr).toStdString());
    writeText(preferencesPath(), documents[0]);
    std::vector<pid_t> savers;
    for (int i = 0; i < kSavers; ++i) {
        const std::string saver = std::to_string(i);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The test program again, running only the saver below.
            setenv("RAVELOX_PREFERENCES_SAVER", saver.c_str(), 1);
            if (!freopen("/dev/null", "w", stdout)) _exit(126);
            execl("/proc/self/exe", "saver", "--gtest_filter=PreferencesSaver.*", static_cast<char*>(nullptr));
            _exit(127);
        }
        savers.push_back(child);
    }
    int reads = 0, running = kSavers;
    while (running > 0) {
        const std::string now = readText(preferencesPath());
        ASSERT_NE(std::find(documents.begin(), documents.end(), now), documents.end())
            << "a reader saw " << now.size() << " bytes of no one document";
        ++reads;
        running = 0;
        for (pid_t& child : savers) {
            int status = 0;
            if (child > 0 && waitpid(child, &status, WNOHANG) == child) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a saver failed";
                child = 0;
            }
            running += child > 0;
        }
    }
    EXPECT_GT(reads, 1);
    const std::string left = readText(preferencesPath());
    EXPECT_NE(std::find(documents.begin(), documents.end(), left), documents.end());
    EXPECT_EQ(std::distance(fs::directory_iterator(preferencesPath().parent_path()), {}), 1) << "no temporary file";
}

// One saver of the test above; it runs only when that test starts it.
TEST(PreferencesSaver, SavesOverAndOver) {
    const char* saver = getenv("RAVELOX_PREFERENCES_SAVER");
    if (!saver) GTEST_SKIP() << "started by ProcessesSavingAtOnceLeaveOneWholeFile";
    const RaveloxPreferences p = saverDocument(atoi(saver));
    for (int i = 0; i < kSavesEach; ++i) ASSERT_TRUE(p.save(nullptr));
}

}  // namespace
}  // namespace apptest
