// Arbitrary parameter texts through every editor's reader and writer: no crash, no sanitizer report, and the
// writer's texts keep their shape (the full text ends with ";", the non-default text never does, and a full
// text read again writes as many pairs).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/QvString.h"
#include "editors/ChorusModel.h"
#include "editors/FilterModel.h"

namespace {

int pairs(const QvString& s) {
    int n = 0;
    for (const char* p = s.c_str(); *p; ++p) n += *p == ';';
    return n;
}

template <typename Model>
void roundTrip(const std::string& text) {
    Model model;
    model.read(text.c_str());
    QvString nonDefault, full;
    model.write(&nonDefault, &full);
    if (!full.endsWithChar(';') || (nonDefault.isNotEmpty() && nonDefault.endsWithChar(';'))) abort();
    Model again;
    again.read(full.c_str());
    QvString nonDefault2, full2;
    again.write(&nonDefault2, &full2);
    if (full2.length() == 0 || pairs(full2) != pairs(full)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    roundTrip<ChorusModel>(text);
    roundTrip<FilterModel>(text);
    FilterModel rated;
    rated.read(text.c_str());
    for (int rate : {0, -1, 1, 16000, 48000}) rated.setRate(rate);
    return 0;
}
