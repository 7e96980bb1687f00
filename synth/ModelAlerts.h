#pragma once
// The message boxes of the synth-layer models. The widget framework installs the sink that shows them; until
// then (and in tests, which install a recorder) an alert goes to the sink or nowhere.

class QvWidget;

class IModelAlertSink {
public:
    virtual ~IModelAlertSink() = default;
    virtual void showAlert(QvWidget* parent, const char* title, const char* message) = 0;
};

// The sink in use (null: alerts are dropped); returns the one it replaces.
IModelAlertSink* setModelAlertSink(IModelAlertSink* sink);
void showModelAlert(QvWidget* parent, const char* title, const char* message);
