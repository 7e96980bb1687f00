#pragma once
// The GUI test harness: one toolkit initialiser per program, a desktop window holding a Qv2dComponent_Juce
// whose application object comes from a holder the fixture makes (a plain full-size widget unless a
// derived harness makes another), a context over a Documents folder of the test's own, and the fake clock.
// Input goes straight to the component's toolkit handlers, so no window manager or real focus is needed;
// the programs run under a virtual display (xvfb-run).
//
// Any tests/<folder>/ may use it: a program made with ravelox_gui_test (tests/CMakeLists.txt) reads its test
// data and its reference pictures from that folder.

#include <dlfcn.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/QvPlatform.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Qv2dComponent_Juce.h"
#include "ui/QvDialog.h"
#include "ui/QvStdDialogs.h"

#if !defined(RAVELOX_TEST_DATA_DIR) || !defined(RAVELOX_TEST_REFERENCE_DIR) || !defined(RAVELOX_TEST_OUTPUT_DIR)
#error "a program that uses the GUI harness is made with ravelox_gui_test"
#endif

namespace uitest {

// The toolkit lives from the first test to the end of the program. It installs its X error handlers (which
// ignore the errors a display without a window manager gives) only in a stand-alone application, so the
// program counts as one; no application object is ever made.
class JuceEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The toolkit opens the X libraries at run time and closes them again; kept loaded, their frames stay
        // readable in the leak report.
        for (const char* lib : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXinerama.so.1",
                                "libXrandr.so.2", "libXrender.so.1"})
            dlopen(lib, RTLD_NOW | RTLD_NODELETE);
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
inline ::testing::Environment* const gJuceEnvironment = ::testing::AddGlobalTestEnvironment(new JuceEnvironment);

inline uint32_t gFakeNow = 1000;
inline uint32_t fakeClock() {
    return gFakeNow;
}

// The application object of the harness unless a derived one makes another: a plain widget as large as
// the surface.
class PlainApplication : public QvWidget_AppAdaptor {
public:
    explicit PlainApplication(QvContext* context) : QvWidget_AppAdaptor(context, 0) {}

protected:
    QvWidget* createApplication(QvHostSurface* surface) override {
        auto* app = new QvWidget(surface);
        app->attach();
        return app;
    }
};

class GuiHarness : public DocumentsFixture {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    void SetUp() override {
        DocumentsFixture::SetUp();
        gFakeNow = 1000;
        qvSetTimeSource(&fakeClock);
        const juce::Point<int> size = initialSize();
        window = std::make_unique<juce::Component>();
        window->setSize(size.x, size.y);
        component = std::make_unique<Qv2dComponent_Juce>(context.get());
        component->setBounds(0, 0, size.x, size.y);
        window->addAndMakeVisible(*component);
        window->addToDesktop(0);
        window->setVisible(true);
        holder = makeHolder();
        ASSERT_NE(holder, nullptr);
        ASSERT_TRUE(component->attach(holder.get()));
    }
    void TearDown() override {
        component.reset();
        holder.reset();
        window.reset();
        qvSetTimeSource(nullptr);
        DocumentsFixture::TearDown();
    }

    // The surface's size when the application is made; a harness of a screen gives its own.
    virtual juce::Point<int> initialSize() const { return {kWidth, kHeight}; }
    // The holder of the application object that the component attaches; a harness of a screen makes its own.
    virtual std::unique_ptr<QvWidget_AppAdaptor> makeHolder() { return std::make_unique<PlainApplication>(context.get()); }

    QvHostSurface* surface() const { return component->getHostSurface(); }

    // The window, the component and the application take the new size.
    void setSurfaceSize(int w, int h) {
        window->setSize(w, h);
        component->setBounds(0, 0, w, h);
    }

    // Loads the layout at the Documents-relative path (the calling folder's data/ is copied there first) into
    // the dialog given, or a plain one, sized against the application, and shows it focused. Null when it
    // fails.
    QvDialog* openDialog(const char* path, std::initializer_list<QvGadgetHandlerEntry> handlers = {},
                         void* handlerContext = nullptr, QvDialog* dialog = nullptr) {
        copyTestData();
        std::vector<QvGadgetHandlerEntry> table(handlers);
        table.push_back(QvGadgetHandlerEntry{nullptr, nullptr});
        if (!dialog) dialog = new QvDialog(surface());
        QvLayoutRequest request;
        request.path = path;
        request.handlers = table.data();
        request.context = handlerContext;
        if (!dialog->loadLayout(app(), 0, request)) {
            dialog->release();
            return nullptr;
        }
        dialog->showFocused(app());
        return dialog;
    }
    // Has the dialog run its own build against the application (the arguments are those after the parent),
    // then opens it as its kind opens: a standard dialog goes on the dialog stack, any other shows focused.
    // Null (the dialog released) when the build fails.
    template <typename Dialog, typename... Args>
        requires std::is_base_of_v<QvDialog, Dialog>
    Dialog* openDialog(Dialog* dialog, Args&&... args) {
        copyTestData();
        if (!dialog->build(app(), std::forward<Args>(args)...)) {
            dialog->release();
            return nullptr;
        }
        if constexpr (std::is_base_of_v<QvStdDialog, Dialog>)
            dialog->open(app());
        else
            dialog->showFocused(app());
        return dialog;
    }

    // ---- Gadgets, found by layout name ----
    QvGadget* gadget(QvDialog* d, const char* name) {
        QvGadget* g = d ? d->findGadget(name) : nullptr;
        if (!g) ADD_FAILURE() << "no gadget " << name;
        return g;
    }
    // The point at the fractions of the gadget's width and height, in surface coordinates.
    juce::Point<int> gadgetPoint(QvGadget* g, float fx = 0.5f, float fy = 0.5f) {
        QvPoint o = g->surfaceOrigin();
        return {o.x + static_cast<int>(g->getWidth() * fx), o.y + static_cast<int>(g->getHeight() * fy)};
    }
    void clickGadget(QvDialog* d, const char* name) {
        if (QvGadget* g = gadget(d, name)) {
            auto p = gadgetPoint(g);
            click(p.x, p.y);
        }
    }
    // Presses the gadget, lets the clock run the time, releases.
    void holdGadget(QvDialog* d, const char* name, int ms) {
        if (QvGadget* g = gadget(d, name)) {
            auto p = gadgetPoint(g);
            press(p.x, p.y);
            advance(ms);
            release(p.x, p.y);
        }
    }
    // Drags across the gadget from one fraction of its width to another, at its middle height.
    void dragGadget(QvDialog* d, const char* name, float from, float to) {
        if (QvGadget* g = gadget(d, name)) {
            auto a = gadgetPoint(g, from), b = gadgetPoint(g, to);
            drag(a.x, a.y, b.x, b.y);
        }
    }

    // The calling folder's data/, when it has one, into the Documents folder; once per test.
    void copyTestData() {
        if (dataCopied) return;
        dataCopied = true;
        if (fs::is_directory(RAVELOX_TEST_DATA_DIR))
            fs::copy(RAVELOX_TEST_DATA_DIR, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    QvWidget* app() const { return surface()->getApplication(); }

    // Moves the fake clock, runs the component's timer body and lets the toolkit's loop run for a moment.
    void advance(int ms) {
        gFakeNow += static_cast<uint32_t>(ms);
        component->tick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    }

    juce::MouseEvent mouse(float x, float y, bool buttonDown, bool dragged, int clicks = 1) {
        auto mods = buttonDown ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::Point<float> p(x, y);
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, component.get(), component.get(), juce::Time::getCurrentTime(), downAt,
                                juce::Time::getCurrentTime(), clicks, dragged);
    }
    void press(int x, int y) {
        downAt = juce::Point<float>(static_cast<float>(x), static_cast<float>(y));
        component->mouseDown(mouse(downAt.x, downAt.y, true, false));
    }
    void release(int x, int y, bool dragged = false) {
        component->mouseUp(mouse(static_cast<float>(x), static_cast<float>(y), false, dragged));
    }
    void click(int x, int y) {
        press(x, y);
        release(x, y);
    }
    // Down at the start, drags through the midpoint to the end, up at the end.
    void drag(int x1, int y1, int x2, int y2) {
        press(x1, y1);
        component->mouseDrag(mouse(static_cast<float>(x1 + x2) / 2, static_cast<float>(y1 + y2) / 2, true, true));
        component->mouseDrag(mouse(static_cast<float>(x2), static_cast<float>(y2), true, true));
        release(x2, y2, true);
    }
    bool key(const juce::KeyPress& k) { return component->keyPressed(k); }
    bool key(int keyCode) { return key(juce::KeyPress(keyCode)); }
    void type(const char* utf8) {
        juce::String text = juce::String::fromUTF8(utf8);
        for (int i = 0; i < text.length(); ++i) key(juce::KeyPress(0, juce::ModifierKeys(), text[i]));
    }

    // The component painted into an image of its size.
    juce::Image snapshot() {
        juce::Image image(juce::Image::ARGB, component->getWidth(), component->getHeight(), true,
                          juce::SoftwareImageType());
        juce::Graphics g(image);
        component->paintEntireComponent(g, true);
        return image;
    }

    // Drawing under the virtual display with the bundled font gives the same pixels on every run, so a
    // picture matches its reference exactly but for at most kReferencePixels pixels, each within
    // kReferenceLevels in every channel: room for a rounding of the renderer, none for a changed word (a
    // letter is a few dozen pixels far off) or a missing frame.
    static constexpr int kReferenceLevels = 4;
    static constexpr int kReferencePixels = 24;

    // Compares with the calling folder's reference/<name>.png. A failure leaves <name>-actual.png and
    // <name>-difference.png (the differing pixels red) in the build tree; with RAVELOX_UPDATE_REFERENCES=1
    // the reference is written instead.
    void expectMatchesReference(const juce::Image& actual, const std::string& name) {
        juce::File reference = juce::File(RAVELOX_TEST_REFERENCE_DIR).getChildFile(juce::String(name) + ".png");
        juce::File output = juce::File(RAVELOX_TEST_OUTPUT_DIR);
        const char* update = getenv("RAVELOX_UPDATE_REFERENCES");
        if (update && std::string(update) == "1") {
            writePng(actual, reference);
            return;
        }
        juce::Image expected = juce::ImageFileFormat::loadFrom(reference);
        if (!expected.isValid() || expected.getWidth() != actual.getWidth() ||
            expected.getHeight() != actual.getHeight()) {
            writePng(actual, output.getChildFile(juce::String(name) + "-actual.png"));
            ADD_FAILURE() << "no reference of the same size: " << reference.getFullPathName();
            return;
        }
        juce::Image difference(juce::Image::ARGB, actual.getWidth(), actual.getHeight(), true);
        int differing = 0, beyond = 0, largest = 0;
        for (int y = 0; y < actual.getHeight(); ++y) {
            for (int x = 0; x < actual.getWidth(); ++x) {
                juce::Colour a = actual.getPixelAt(x, y), e = expected.getPixelAt(x, y);
                int d = std::max({std::abs(a.getRed() - e.getRed()), std::abs(a.getGreen() - e.getGreen()),
                                  std::abs(a.getBlue() - e.getBlue()), std::abs(a.getAlpha() - e.getAlpha())});
                if (d == 0) continue;
                ++differing;
                largest = std::max(largest, d);
                if (d > kReferenceLevels) ++beyond;
                difference.setPixelAt(x, y, juce::Colours::red);
            }
        }
        if (beyond > 0 || differing > kReferencePixels) {
            writePng(actual, output.getChildFile(juce::String(name) + "-actual.png"));
            writePng(difference, output.getChildFile(juce::String(name) + "-difference.png"));
            ADD_FAILURE() << name << ": " << differing << " pixels differ (at most " << kReferencePixels
                          << " may), " << beyond << " by more than " << kReferenceLevels
                          << " levels (none may), the most by " << largest << "; see " << output.getFullPathName();
        }
    }

    static void writePng(const juce::Image& image, const juce::File& file) {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat png;
        if (!out.openedOk() || !png.writeImageToStream(image, out)) ADD_FAILURE() << "cannot write " << file.getFullPathName();
    }

    std::unique_ptr<juce::Component> window;
    std::unique_ptr<Qv2dComponent_Juce> component;
    std::unique_ptr<QvWidget_AppAdaptor> holder;
    juce::Point<float> downAt;
    bool dataCopied = false;
};

}  // namespace uitest
