// Stand-ins for the announcement library, built three ways: complete (FAKE_ACCEPTS 1), refusing every report
// (FAKE_ACCEPTS 0), and without the address function (FAKE_NO_ADDRESS). Each records its calls in
// fakeAnnounceRecord, which the tests read through their own handle of the same file.

#include <cstring>

#ifndef FAKE_ACCEPTS
#define FAKE_ACCEPTS 1
#endif

extern "C" {

struct FakeAnnounceRecord {
    int inits, deinits, reports, addressCalls;
    int port;
    char name[128], domain[64], path[64];
};

__attribute__((visibility("default"))) FakeAnnounceRecord fakeAnnounceRecord;

static void copyText(char* to, size_t size, const char* from) {
    std::strncpy(to, from ? from : "", size - 1);
    to[size - 1] = 0;
}

__attribute__((visibility("default"))) void qvlibbonjour_init() {
    ++fakeAnnounceRecord.inits;
}

__attribute__((visibility("default"))) void qvlibbonjour_deinit() {
    ++fakeAnnounceRecord.deinits;
}

__attribute__((visibility("default"))) bool qvlibbonjour_ReportWebserver(const char* name, const char* domain,
                                                                          int port, const char* path) {
    ++fakeAnnounceRecord.reports;
    fakeAnnounceRecord.port = port;
    copyText(fakeAnnounceRecord.name, sizeof fakeAnnounceRecord.name, name);
    copyText(fakeAnnounceRecord.domain, sizeof fakeAnnounceRecord.domain, domain);
    copyText(fakeAnnounceRecord.path, sizeof fakeAnnounceRecord.path, path);
    return FAKE_ACCEPTS;
}

#ifndef FAKE_NO_ADDRESS
__attribute__((visibility("default"))) const char* qvlibbonjour_GetServerIpAddress() {
    ++fakeAnnounceRecord.addressCalls;
    return "127.0.0.1";
}
#endif
}
