#pragma once
// The observer unit does no signal processing of its own: it hands configure and process to
// callbacks of its owner, so that the mixer server and the recorder can sit in the audio-output
// path as an FX unit. Owners recognise it by isObserver and give it its target with
// setObserverTarget; until then configure only keeps the format and process leaves the block.

#include <cstdint>

#include "sound/QssFxP.h"

class QssFxPObserver;

// Called from configure; the result is not used.
using QssObserverConfigureFn = int (*)(QssFxPObserver* observer, const QssBlockFormat* format, void* argument);
// Called from process (on the audio thread, under the caller's lock); its result is process's.
using QssObserverProcessFn = int (*)(QssFxPObserver* observer, int32_t* block, void* argument, void* context);

// The record given to setObserverTarget. size is the record's byte size as the caller built it;
// fields beyond it count as null.
struct QssFxObserverTarget {
    int32_t size = static_cast<int32_t>(sizeof(QssFxObserverTarget));
    void* argument = nullptr;  // handed back to the callbacks, not owned
    QssObserverConfigureFn configure = nullptr;
    QssObserverProcessFn process = nullptr;
};

class QssFxPObserver : public QssFxP {
public:
    QssFxPObserver() = default;

    using QssFxP::init;
    bool init(const QssFxPOpenRecord* record) override;
    // Keeps the format (the base's copy stays cleared and no work block is made), then calls the
    // configure callback. 0.
    int configure(const QssBlockFormat* format) override;
    // The process callback's result, or 0 (block unchanged) without one.
    int process(int32_t* block, void* info) override;
    // Replaces the argument and both callbacks together: 0, or -999 (nothing changed) for null.
    int setObserverTarget(const void* record) override;
    bool isObserver() override;

    const QssBlockFormat& observerFormat() const { return own; }
    void* targetArgument() const { return argument; }

private:
    QssBlockFormat own{0, 0, 0, 0, 0, 0};
    void* argument = nullptr;
    QssObserverConfigureFn configureFn = nullptr;
    QssObserverProcessFn processFn = nullptr;
};
