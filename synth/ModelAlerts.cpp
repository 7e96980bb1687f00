#include "synth/ModelAlerts.h"

#include <atomic>

namespace {
std::atomic<IModelAlertSink*> g_sink{nullptr};
}

IModelAlertSink* setModelAlertSink(IModelAlertSink* sink) {
    return g_sink.exchange(sink);
}

void showModelAlert(QvWidget* parent, const char* title, const char* message) {
    if (IModelAlertSink* sink = g_sink.load()) sink->showAlert(parent, title, message);
}
