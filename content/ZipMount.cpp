#include "content/ZipMount.h"

#include "sound/QssHostinfo.h"

namespace {
constexpr int kNumbers[] = {9, 5, 10, 23, 24, 25};
constexpr int kTexts[] = {0, 1, 2, 3, 4, 6, 7, 8, 11, 12};
}  // namespace

ZipMount::ZipMount(QssAppLibHostinfo* info, const char* path) : hostinfo(info), path_(path ? path : "") {
    if (hostinfo) hostinfo->retain();
    if (!hostinfo) return;
    char buffer[QssAppLibHostinfo::kTextSize + 1];
    for (int id : kNumbers) values[id] = hostinfo->getValue(id, buffer);
    for (int id : kTexts) {
        buffer[0] = 0;
        hostinfo->getValue(id, buffer);
        buffer[QssAppLibHostinfo::kTextSize] = 0;
        texts[id] = buffer;
    }
    buffer[0] = 0;
    hostinfo->getValue(QssAppLibHostinfo::kApplicationFolder, buffer);
    buffer[QssAppLibHostinfo::kTextSize] = 0;
    documentsSuffixed = texts[QssAppLibHostinfo::kDocuments];
    documentsSuffixed += buffer;
}

ZipMount::~ZipMount() {
    if (hostinfo) hostinfo->release();
}

int ZipMount::value(int id) const {
    return id >= 0 && id < 26 ? values[id] : 0;
}

const char* ZipMount::text(int id) const {
    return id >= 0 && id < 13 ? texts[id].c_str() : "";
}
