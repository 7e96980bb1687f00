#pragma once
// The random controller: a fresh uniform value in [0, 1.0) every block. Its generator is seeded
// from its own address, so two units, or two runs, give different sequences.

#include <cstdint>

#include "base/QvRandom.h"
#include "sound/QssFxP.h"

class QssFxPCRandom : public QssFxP {
public:
    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    int configure(const QssBlockFormat* format) override;
    int process(int32_t* block, void* info) override;
    intptr_t info(int code) override;

    QvRandom& generator() { return random; }

private:
    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    QvRandom random{0};
};
