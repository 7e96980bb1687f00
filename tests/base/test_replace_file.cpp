// Replacing a file whole: the order of the disk calls that makes a save last, a refusal at each step keeping the
// old file, the temporary names of this process, and the stream that replaces its file as it closes.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "base/QvFile.h"
#include "base/QvReplaceFile.h"
#include "tests/FileWriteLayers.h"

namespace {

namespace fs = std::filesystem;
using filewrites::RecordingWriteLayer;
using filewrites::RefusingWriteLayer;

class ReplaceFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("ravelox-replace-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        path = (folder / "mix.ravelox").string();
        std::ofstream(path, std::ios::binary) << "old";
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string read() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Where each call stands in the record, or -1.
    static int at(const std::vector<std::string>& calls, const std::string& call) {
        const auto found = std::find(calls.begin(), calls.end(), call);
        return found == calls.end() ? -1 : static_cast<int>(found - calls.begin());
    }

    fs::path folder;
    std::string path;
};

// The new bytes are on the disk before the name points at them, and the name lasts too: the file is synced
// after its last write and before the rename, and its folder after the rename.
TEST_F(ReplaceFile, TheFileIsSyncedBeforeTheRenameAndItsFolderAfter) {
    RecordingWriteLayer layer;
    const std::string text(100000, 'n');
    ASSERT_EQ(qvReplaceFile(path.c_str(), text.data(), text.size()), 0);
    EXPECT_EQ(read(), text);
    EXPECT_EQ(entries(), std::vector<std::string>{"mix.ravelox"});

    ASSERT_EQ(layer.descriptors.size(), 1u);
    const std::string fd = std::to_string(layer.descriptors[0]);
    const std::string created = layer.calls.at(0).substr(strlen("create "));
    // Beside the file (a rename never crosses disks), named for this process.
    EXPECT_EQ(created.rfind(path + "." + std::to_string(::getpid()) + "-", 0), 0u) << created;

    int lastWrite = -1;
    for (size_t i = 0; i < layer.calls.size(); ++i)
        if (layer.calls[i] == "write " + fd) lastWrite = static_cast<int>(i);
    const int sync = at(layer.calls, "sync " + fd);
    const int rename = at(layer.calls, "rename " + created + " " + path);
    const int folderSync = at(layer.calls, "syncfolder " + folder.string());
    ASSERT_GE(lastWrite, 1);
    EXPECT_GT(sync, lastWrite) << "the file is not synced after its last write";
    EXPECT_GT(rename, sync) << "the file is not synced before the rename";
    EXPECT_GT(folderSync, rename) << "the folder is not synced after the rename";
    EXPECT_EQ(at(layer.calls, "close " + fd), sync + 1);
    EXPECT_EQ(folderSync, static_cast<int>(layer.calls.size()) - 1);
}

// A refusal at any step, or a disk that fills part of the way, keeps the old file and leaves no temporary file;
// the error comes back. A folder that cannot be synced is reported though the new file is in place.
TEST_F(ReplaceFile, ARefusalAtAnyStepKeepsTheOldFileAndIsReported) {
    const struct {
        RefusingWriteLayer::Call call;
        int error;
        const char* kept;
    } cases[] = {
        {RefusingWriteLayer::kCreate, EACCES, "old"}, {RefusingWriteLayer::kWrite, ENOSPC, "old"},
        {RefusingWriteLayer::kShortThenFull, ENOSPC, "old"}, {RefusingWriteLayer::kSync, EIO, "old"},
        {RefusingWriteLayer::kClose, EDQUOT, "old"}, {RefusingWriteLayer::kRename, EXDEV, "old"},
        {RefusingWriteLayer::kSyncFolder, EIO, "new text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        std::ofstream(path, std::ios::binary) << "old";
        RefusingWriteLayer layer(c.call, c.error);
        EXPECT_EQ(qvReplaceFile(path.c_str(), "new text", 8), c.error);
        EXPECT_GE(layer.refusals, 1);
        EXPECT_EQ(read(), c.kept);
        EXPECT_EQ(entries(), std::vector<std::string>{"mix.ravelox"});
    }
}

TEST_F(ReplaceFile, EverySaveOfTheProcessHasATemporaryNameOfItsOwn) {
    std::set<std::string> names;
    for (int i = 0; i < 100; ++i) names.insert(qvTemporaryFileName(path.c_str()));
    EXPECT_EQ(names.size(), 100u);
    for (const std::string& name : names) {
        EXPECT_EQ(name.rfind(path + "." + std::to_string(::getpid()) + "-", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.size() - 4), ".tmp");
    }
}

TEST_F(ReplaceFile, TheStreamReplacesItsFileOnlyAsItClosesAndSaysWhenItCouldNot) {
    QvStream* stream = createFileReplaceStream(QvFile(nullptr, path.c_str()), false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->writeString("new "), 4);
    EXPECT_EQ(stream->printf("%d", 42), 2);
    EXPECT_EQ(read(), "old");
    EXPECT_EQ(stream->close(), 0);
    EXPECT_EQ(read(), "new 42");

    {
        RefusingWriteLayer full(RefusingWriteLayer::kWrite);
        stream = createFileReplaceStream(QvFile(nullptr, path.c_str()), false);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->writeString("lost"), 4);
        EXPECT_EQ(stream->close(), -1);
        EXPECT_EQ(read(), "new 42");
    }
    // Folders are made when asked; an empty path makes no stream.
    const std::string deeper = (folder / "a/b/c.fxm").string();
    stream = createFileReplaceStream(QvFile(nullptr, deeper.c_str()), true);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->close(), 0);
    EXPECT_TRUE(fs::is_regular_file(deeper));
    EXPECT_EQ(createFileReplaceStream(QvFile(nullptr, ""), false), nullptr);
}

}  // namespace
