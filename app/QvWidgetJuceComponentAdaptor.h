#pragma once
// The widget adaptor: puts the toolkit component that hosts the mixer's drawing surface into the main
// window's content component, passes size, position, visibility and focus to it, and in its application
// form makes the mixer's screen on the surface, with the mixer application object behind it.
//
// The screen widget belongs to the surface: deleting the adaptor deletes the component, its surface and with
// it the screen and the mixer.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/Qv2dComponent_Juce.h"

class QvContext;
class QvHostSurface;
class QvWidget;
class QssAppRavelox;
class QssContext;

class IQvWidgetNativeComponentAdaptor {
public:
    virtual ~IQvWidgetNativeComponentAdaptor() = default;
    virtual void setSize(int width, int height) = 0;
    virtual void setPosition(int x, int y) = 0;
    virtual void setBounds(int x, int y, int width, int height) = 0;
    // The application widget for the surface, started; null when it cannot be made or started.
    virtual QvWidget* createApp(QvHostSurface* surface) = 0;
    virtual QssAppRavelox* getApp() const = 0;
    virtual void grabFocus() = 0;
    // The application is quitting: the surface is closing and a close request of the widgets asks nobody
    // to quit a second time. The surface, or null without one.
    virtual QvHostSurface* markClosing() = 0;
    virtual void setVisible(bool visible) = 0;
    // Lays the application widget out again (its resize hook), when there is one.
    virtual void relayoutApp() = 0;
    virtual Qv2dComponent_Juce* getComponent() const = 0;
};

class QvWidgetJuceComponentAdaptor : public IQvWidgetNativeComponentAdaptor {
public:
    // Makes the drawing component for the context, puts it into the parent on top of the other children at
    // (0, 0) with the size, visible, and stores its native window in the context. Name and position are
    // not used.
    QvWidgetJuceComponentAdaptor(juce::Component* parent, QvContext* context, const char* name, int x, int y,
                                 int width, int height);
    // Takes the component out of the parent and deletes it.
    ~QvWidgetJuceComponentAdaptor() override;
    QvWidgetJuceComponentAdaptor(const QvWidgetJuceComponentAdaptor&) = delete;
    QvWidgetJuceComponentAdaptor& operator=(const QvWidgetJuceComponentAdaptor&) = delete;

    void setSize(int width, int height) override;
    void setPosition(int x, int y) override;
    void setBounds(int x, int y, int width, int height) override;
    void grabFocus() override;
    QvHostSurface* markClosing() override;
    void setVisible(bool visible) override;
    void relayoutApp() override;
    Qv2dComponent_Juce* getComponent() const override { return component.get(); }

protected:
    // The application widget that the surface holds, or null.
    QvWidget* appWidget() const;
    // Drops the component (and its surface) early; every request after it does nothing.
    void releaseComponent();

    juce::Component* parent;
    QvContext* context;
    QssContext* soundContext;
    std::unique_ptr<Qv2dComponent_Juce> component;
    int width, height;
};

// The screen that shows the mixer: made on a surface (one reference, which the caller takes), then started,
// which makes the mixer application object behind it and starts it; start answers the mixer, or null when it
// does not start. The mixer belongs to the screen.
struct RaveloxScreenMaker {
    QvWidget* (*make)(QvHostSurface* surface) = nullptr;
    QssAppRavelox* (*start)(QvWidget* screen) = nullptr;
};
// Replaces the screen (tests install a stand-in); null restores the mixer screen, RaveloxScreen.
void raveloxSetScreenMaker(const RaveloxScreenMaker* maker);

class QvWidgetJuceComponentAdaptor_Ravelox : public QvWidgetJuceComponentAdaptor, public QvWidget_AppAdaptor {
public:
    // The component and its surface, on which the screen is made and its mixer started at once (the holder
    // flag is kept by the holder part).
    QvWidgetJuceComponentAdaptor_Ravelox(juce::Component* parent, QvContext* context, const char* name, int width,
                                         int height, int holderFlag);
    ~QvWidgetJuceComponentAdaptor_Ravelox() override;

    // Makes the screen and starts its mixer; the surface refers to the screen while the mixer starts. Null
    // (nothing left behind) when either fails.
    QvWidget* createApp(QvHostSurface* surface) override;
    QssAppRavelox* getApp() const override { return app; }

protected:
    QvWidget* createApplication(QvHostSurface* surface) override { return createApp(surface); }

private:
    QssAppRavelox* app = nullptr;
};
