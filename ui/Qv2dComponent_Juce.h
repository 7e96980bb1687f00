#pragma once
// The toolkit component that hosts a widget surface: it owns the GUI adaptor and the host surface, hands
// the toolkit's pointer and key input to the surface, paints the widget tree with the software renderer and
// ticks the surface every 20 ms.

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/QvGuiJuce.h"
#include "ui/QvHostSurface.h"
#include "ui/QvWidgetAppAdaptor.h"

class QvContext;

class Qv2dComponent_Juce : public juce::Component, private juce::Timer {
public:
    explicit Qv2dComponent_Juce(QvContext* context);
    // Marks the surface closing before it and the adaptor go.
    ~Qv2dComponent_Juce() override;

    // Makes the adaptor and the surface, has the holder create the application at the component's size,
    // takes the keyboard focus, repaints and starts the 20 ms timer. False when the holder fails.
    bool attach(QvWidget_AppAdaptor* holder);
    QvHostSurface* getHostSurface() const { return surface.get(); }
    QvGuiAdaptor* getGuiAdaptor() const { return adaptor.get(); }

    // The timer's work: delivers due events, carries out a close request and repaints when asked.
    void tick();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    // True when a widget used the key.
    bool keyPressed(const juce::KeyPress& key) override;

    // The key code and data word that a toolkit key press becomes; false for keys the widgets never see.
    static bool translateKey(const juce::KeyPress& key, uint32_t* code, intptr_t* data);

    static constexpr int kTimerMs = 20;

private:
    void timerCallback() override { tick(); }

    QvContext* context;
    std::unique_ptr<QvGuiAdaptor_Juce> adaptor;
    std::unique_ptr<QvHostSurface> surface;
};

// What a close request (close state 1) does: by default the toolkit application, when one exists, is asked
// to quit (systemRequestedQuit). Tests install a recorder; null restores the default.
using QvQuitHook = void (*)();
void qvSetQuitHook(QvQuitHook hook);
// Asks the application to quit, through the hook when one is installed.
void qvRequestQuit();
