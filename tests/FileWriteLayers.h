#pragma once
// File layers for the tests of saving: one that records every disk call a save makes, in order, and one that
// refuses a chosen call the way a full or broken disk does. Each installs itself for its lifetime.

#include <cerrno>
#include <string>
#include <vector>

#include "base/QvReplaceFile.h"

namespace filewrites {

// Passes every call on to the disk and records it: "create <path>", "write <fd>", "sync <fd>", "close <fd>",
// "rename <from> <to>", "syncfolder <folder>", "remove <path>".
class RecordingWriteLayer : public QvFileWriteLayer {
public:
    RecordingWriteLayer() { before = qvSetFileWriteLayer(this); }
    ~RecordingWriteLayer() override { qvSetFileWriteLayer(before); }

    int create(const char* path) override {
        const int fd = QvFileWriteLayer::create(path);
        calls.push_back("create " + std::string(path));
        descriptors.push_back(fd);
        return fd;
    }
    long write(int fd, const void* bytes, size_t count) override {
        calls.push_back("write " + std::to_string(fd));
        return QvFileWriteLayer::write(fd, bytes, count);
    }
    int sync(int fd) override {
        calls.push_back("sync " + std::to_string(fd));
        return QvFileWriteLayer::sync(fd);
    }
    int close(int fd) override {
        calls.push_back("close " + std::to_string(fd));
        return QvFileWriteLayer::close(fd);
    }
    int rename(const char* from, const char* to) override {
        calls.push_back("rename " + std::string(from) + " " + to);
        return QvFileWriteLayer::rename(from, to);
    }
    int syncFolder(const char* folder) override {
        calls.push_back("syncfolder " + std::string(folder));
        return QvFileWriteLayer::syncFolder(folder);
    }
    int remove(const char* path) override {
        calls.push_back("remove " + std::string(path));
        return QvFileWriteLayer::remove(path);
    }

    std::vector<std::string> calls;
    std::vector<int> descriptors;

private:
    QvFileWriteLayer* before = nullptr;
};

// Refuses one kind of call with an error; every other call reaches the disk. A refused write is a full disk.
class RefusingWriteLayer : public QvFileWriteLayer {
public:
    enum Call { kCreate, kWrite, kShortThenFull, kSync, kClose, kRename, kSyncFolder };
    explicit RefusingWriteLayer(Call refused, int error = ENOSPC) : refused(refused), error(error) {
        before = qvSetFileWriteLayer(this);
    }
    ~RefusingWriteLayer() override { qvSetFileWriteLayer(before); }

    int create(const char* path) override { return refuse(kCreate) ? -1 : QvFileWriteLayer::create(path); }
    long write(int fd, const void* bytes, size_t count) override {
        ++writes;
        // A disk that fills up part of the way: the first write puts one byte, the next none.
        if (refused == kShortThenFull) return writes == 1 ? QvFileWriteLayer::write(fd, bytes, count > 0 ? 1 : 0) : fail();
        return refuse(kWrite) ? -1 : QvFileWriteLayer::write(fd, bytes, count);
    }
    int sync(int fd) override { return refuse(kSync) ? -1 : QvFileWriteLayer::sync(fd); }
    int close(int fd) override {
        const int result = QvFileWriteLayer::close(fd);
        return refuse(kClose) ? -1 : result;
    }
    int rename(const char* from, const char* to) override {
        return refuse(kRename) ? -1 : QvFileWriteLayer::rename(from, to);
    }
    int syncFolder(const char* folder) override { return refuse(kSyncFolder) ? -1 : QvFileWriteLayer::syncFolder(folder); }

    int refusals = 0;

private:
    bool refuse(Call call) {
        if (call != refused) return false;
        fail();
        return true;
    }
    int fail() {
        ++refusals;
        errno = error;
        return -1;
    }

    Call refused;
    int error;
    int writes = 0;
    QvFileWriteLayer* before = nullptr;
};

}  // namespace filewrites
