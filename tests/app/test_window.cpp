#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/ContentComp.h"
#include "app/QvWidgetJuceComponentAdaptor.h"
#include "app/QvSplashScreen.h"
#include "app/RaveloxWindow.h"
#include "base/QvContext.h"
#include "base/QvHosts.h"
#include "base/QvString.h"
#include "mixer_ui/RaveloxScreen.h"
#include "tests/app/AppHarness.h"
#include "ui/QvHostSurface.h"
#include "ui/QvWidget.h"

namespace apptest {
namespace {

// A screen that stands in for the mixer's: a blank widget owning a mixer, which can be made to fail its start
// (a mixer without a context does not start). Its destructor notes whether the preferences were saved by then.
struct StandIn {
    static inline bool failStart = false;
    static inline int released = 0;
    static inline bool preferencesSavedFirst = false;
    static inline std::string preferencesPath;
};

class StandInScreen : public QvWidget {
public:
    explicit StandInScreen(QvHostSurface* surface)
        : QvWidget(surface),
          mixer(std::make_unique<QssAppRavelox>(StandIn::failStart ? nullptr : surface->getContext(),
                                                surface->getWidth(), surface->getHeight())) {}
    ~StandInScreen() override {
        ++StandIn::released;
        StandIn::preferencesSavedFirst = fs::exists(StandIn::preferencesPath);
    }
    std::unique_ptr<QssAppRavelox> mixer;
};

QvWidget* makeStandIn(QvHostSurface* surface) {
    auto* screen = new StandInScreen(surface);
    screen->attach();
    return screen;
}
QssAppRavelox* startStandIn(QvWidget* widget) {
    auto* screen = static_cast<StandInScreen*>(widget);
    return screen->mixer->start(screen->getSoundContext()) ? screen->mixer.get() : nullptr;
}
constexpr RaveloxScreenMaker kStandIn{&makeStandIn, &startStandIn};

struct MenuItem {
    std::string text;
    int id = 0;
    bool ticked = false;
    bool separator = false;
    std::vector<MenuItem> sub;
};

std::vector<MenuItem> itemsOf(const juce::PopupMenu& menu) {
    std::vector<MenuItem> out;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();) {
        const juce::PopupMenu::Item& item = it.getItem();
        MenuItem m{item.text.toStdString(), item.itemID, item.isTicked, item.isSeparator, {}};
        if (item.subMenu) m.sub = itemsOf(*item.subMenu);
        out.push_back(m);
    }
    return out;
}

class WindowTest : public AppHarness {
protected:
    void SetUp() override {
        AppHarness::SetUp();
        StandIn::failStart = false;
        StandIn::released = 0;
        StandIn::preferencesSavedFirst = false;
        StandIn::preferencesPath = preferencesPath().string();
    }
    std::vector<MenuItem> menu(const char* name) { return itemsOf(content().getMenuForIndex(0, name)); }
    void setOutputs(int n) {
        QvStringArray& names = context->getOutputDeviceNames();
        names.clear();
        for (int i = 0; i < n; ++i) names.append(i == 0 ? QvString("Wave Out") : QvString(("Out " + std::to_string(i)).c_str()));
    }
};

TEST_F(WindowTest, ContentAreaSurfaceAndTheFirstResizes) {
    ravelox_Window& w = windowAt(480, 690);
    EXPECT_EQ(w.getContentComponent(), &content());
    EXPECT_EQ(content().getWidth(), 480);
    EXPECT_EQ(content().getHeight(), 690);
    // Larger outside by the title bar, the menu bar and the border.
    EXPECT_EQ(w.getHeight(), 690 + w.getTitleBarHeight() + ContentComp::kMenuBarHeight + w.getBorderThickness().getTopAndBottom());
    EXPECT_EQ(w.getWidth(), 480 + w.getBorderThickness().getLeftAndRight());
    Qv2dComponent_Juce* surface = w.getAdaptor()->getComponent();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->getParentComponent(), &content());
    EXPECT_EQ(surface->getBounds(), juce::Rectangle<int>(0, 0, 480, 690));
    ASSERT_NE(w.getApp(), nullptr);
    EXPECT_EQ(raveloxApplication(), w.getApp());
    // The mixer's screen is the surface's application and reported its soft keys to the window.
    auto* screen = dynamic_cast<RaveloxScreen*>(surface->getHostSurface()->getApplication());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getApp(), w.getApp());
    EXPECT_EQ(content().getSoftKeys().firstLabel, "Menu");
    EXPECT_EQ(content().getSoftKeys().secondLabel, "Play");
    // The first positive size started the window and set its minimum; the mixer heard of no size yet.
    EXPECT_TRUE(w.isStarted());
    EXPECT_EQ(content().getResizeCount(), 1);
    EXPECT_EQ(w.getConstrainer()->getMinimumWidth(), 150);
    EXPECT_EQ(w.getConstrainer()->getMinimumHeight(), 200);
    EXPECT_TRUE(gRecorded.mixerSizes.empty());

    // The second resize tells the mixer the outer size, once; the surface follows the content every time.
    w.setContentComponentSize(600, 800);
    EXPECT_EQ(content().getResizeCount(), 2);
    ASSERT_EQ(gRecorded.mixerSizes.size(), 1u);
    EXPECT_EQ(gRecorded.mixerSizes[0], std::make_pair(w.getWidth(), w.getHeight()));
    EXPECT_EQ(surface->getBounds(), juce::Rectangle<int>(0, 0, 600, 800));
    w.setContentComponentSize(300, 400);
    EXPECT_EQ(gRecorded.mixerSizes.size(), 1u);
    EXPECT_EQ(surface->getBounds(), juce::Rectangle<int>(0, 0, 300, 400));
    EXPECT_EQ(surface->getHostSurface()->getApplication()->getWidth(), 300);
}

TEST_F(WindowTest, AMixerThatFailsToStartLeavesAWindowWithMenus) {
    raveloxSetScreenMaker(&kStandIn);
    StandIn::failStart = true;
    ravelox_Window& w = windowAt();
    EXPECT_EQ(w.getApp(), nullptr);
    EXPECT_EQ(raveloxApplication(), nullptr);
    EXPECT_EQ(StandIn::released, 1);  // the screen made for it went at once
    EXPECT_NE(w.getMenuBarComponent(), nullptr);
    EXPECT_EQ(content().getMenuBarNames(), juce::StringArray({"File", "Options", "Help"}));
    EXPECT_FALSE(menu("Options").empty());
    w.restoreAppState(QvString("<rvstate mode=\"1\"/>"));
    w.setContentComponentSize(500, 700);
    EXPECT_TRUE(gRecorded.mixerSizes.empty());
    EXPECT_TRUE(perform(ContentComp::kAbout));
    EXPECT_NE(w.getSplash(), nullptr);
}

TEST_F(WindowTest, DestructionSavesThePreferencesBeforeTheMixerGoes) {
    raveloxSetScreenMaker(&kStandIn);
    windowAt();
    ASSERT_NE(mainWindow->getApp(), nullptr);
    EXPECT_FALSE(fs::exists(preferencesPath()));
    mainWindow.reset();
    EXPECT_EQ(StandIn::released, 1);
    EXPECT_TRUE(StandIn::preferencesSavedFirst);
    EXPECT_EQ(raveloxApplication(), nullptr);
}

TEST_F(WindowTest, Commands) {
    struct Case {
        const char* what;
        RaveloxWindowForm form;
        std::function<void(ravelox_Window&)> check;
    };
    const std::string home = std::string("https://") + kQvHostHome;
    const Case cases[] = {
        {"one device each: Options ends with a separator and two sub-menus of one ticked item", {},
         [this](ravelox_Window&) {
             const std::vector<MenuItem> items = menu("Options");
             ASSERT_EQ(items.size(), 6u);
             EXPECT_EQ(items[0].text, "Restore Window Size");
             EXPECT_EQ(items[1].text, "Show the User_Content folder");
             EXPECT_EQ(items[2].text, "Check for Update when Ravelox Starts");
             EXPECT_TRUE(items[3].separator);
             EXPECT_EQ(items[4].text, "Output Devices");
             ASSERT_EQ(items[4].sub.size(), 1u);
             EXPECT_EQ(items[4].sub[0].text, "Wave Out");
             EXPECT_EQ(items[4].sub[0].id, 8288);
             EXPECT_TRUE(items[4].sub[0].ticked);
             EXPECT_EQ(items[5].text, "Input Devices");
             ASSERT_EQ(items[5].sub.size(), 1u);
             EXPECT_EQ(items[5].sub[0].text, "Wave In");
             EXPECT_EQ(items[5].sub[0].id, 8320);
             EXPECT_TRUE(items[5].sub[0].ticked);
             EXPECT_EQ(content().getMenuBarNames(), juce::StringArray({"File", "Options", "Help"}));
             ASSERT_EQ(menu("File").size(), 1u);
             EXPECT_EQ(menu("File")[0].id, 8262);
             const std::vector<MenuItem> help = menu("Help");
             ASSERT_EQ(help.size(), 4u);
             EXPECT_EQ(help[3].text, "Quorvane Creativity Tools");
             ASSERT_EQ(help[3].sub.size(), 2u);
             EXPECT_EQ(help[3].sub[1].text, "Dralune - Cut-Up Word Shuffler");
         }},
        {"eleven output names give ten items and commands", {},
         [this](ravelox_Window&) {
             setOutputs(11);
             const std::vector<MenuItem> items = menu("Options");
             ASSERT_EQ(items[4].sub.size(), 10u);
             EXPECT_EQ(items[4].sub[9].id, 8297);
             EXPECT_EQ(items[4].sub[9].text, "Out 9");
             juce::Array<juce::CommandID> all;
             content().getAllCommands(all);
             EXPECT_TRUE(all.contains(8297));
             EXPECT_FALSE(all.contains(8298));
             EXPECT_FALSE(perform(8298));
         }},
        {"with one output, 8289 is \"Dummy\" and does nothing", {},
         [this](ravelox_Window&) {
             EXPECT_EQ(commandInfo(8289).shortName, "Dummy");
             EXPECT_TRUE(perform(8289));
             EXPECT_STREQ(context->getOutputDeviceName().c_str(), "Wave Out");
         }},
        {"a device chosen becomes the current one and takes the tick", {},
         [this](ravelox_Window&) {
             setOutputs(3);
             EXPECT_TRUE(perform(8290));
             EXPECT_STREQ(context->getOutputDeviceName().c_str(), "Out 2");
             const std::vector<MenuItem> items = menu("Options");
             EXPECT_FALSE(items[4].sub[0].ticked);
             EXPECT_TRUE(items[4].sub[2].ticked);
         }},
        {"8245 twice restores the flag and the tick", {},
         [this](ravelox_Window& w) {
             EXPECT_TRUE(w.getCheckForUpdateAtStart());
             EXPECT_TRUE(menu("Options")[2].ticked);
             EXPECT_TRUE(perform(8245));
             EXPECT_FALSE(w.getCheckForUpdateAtStart());
             EXPECT_FALSE(menu("Options")[2].ticked);
             EXPECT_TRUE(perform(8245));
             EXPECT_TRUE(w.getCheckForUpdateAtStart());
             EXPECT_TRUE(menu("Options")[2].ticked);
         }},
        {"8246 on a full-screen window gives 480 x 690 windowed", {},
         [this](ravelox_Window& w) {
             w.setContentComponentSize(700, 500);
             w.setFullScreen(true);
             ASSERT_TRUE(w.isFullScreen());
             EXPECT_TRUE(perform(8246));
             EXPECT_FALSE(w.isFullScreen());
             EXPECT_EQ(content().getWidth(), 480);
             EXPECT_EQ(content().getHeight(), 690);
         }},
        {"8247 opens the User_Content folder", {},
         [this](ravelox_Window&) {
             EXPECT_TRUE(perform(8247));
             ASSERT_EQ(gRecorded.launches.size(), 1u);
             EXPECT_EQ(gRecorded.launches[0],
                       (std::vector<std::string>{"xdg-open", root + "/quorvane/ravelox/paks/User_Content"}));
         }},
        {"the help pages open in the browser", {},
         [&](ravelox_Window&) {
             for (int id : {8233, 8240, 8248, 8249}) EXPECT_TRUE(perform(id));
             ASSERT_EQ(gRecorded.launches.size(), 4u);
             for (const auto& argv : gRecorded.launches) {
                 ASSERT_EQ(argv.size(), 2u);
                 EXPECT_EQ(argv[0], "xdg-open");
                 EXPECT_EQ(argv[1].rfind(home + "/", 0), 0u) << argv[1];
             }
         }},
        {"8241 shows the splash for 0x7FFFFFFF ms", {},
         [this](ravelox_Window& w) {
             EXPECT_TRUE(perform(8241));
             ASSERT_NE(w.getSplash(), nullptr);
             EXPECT_EQ(w.getSplash()->getDeadline(), uitest::gFakeNow + 0x7FFFFFFFu);
         }},
        {"Alt+Q, Exit and the close button each reach the quit hook once", {},
         [this](ravelox_Window& w) {
             EXPECT_TRUE(w.getCommandManager()->getKeyMappings()->keyPressed(
                 juce::KeyPress('q', juce::ModifierKeys::altModifier, 0), &content()));
             for (int i = 0; i < 20 && gRecorded.quits == 0; ++i) pump(10);
             EXPECT_EQ(gRecorded.quits, 1);
             EXPECT_TRUE(perform(8262));
             EXPECT_EQ(gRecorded.quits, 2);
             w.closeButtonPressed();
             EXPECT_EQ(gRecorded.quits, 3);
             pump();
             EXPECT_EQ(gRecorded.quits, 3);
             EXPECT_TRUE(w.isVisible());
         }},
        {"hosted in a plug-in: no File menu, no Exit or Restore Window Size, the close button hides", {true, false},
         [this](ravelox_Window& w) {
             EXPECT_EQ(content().getMenuBarNames(), juce::StringArray({"Options", "Help"}));
             EXPECT_TRUE(menu("File").empty());
             const std::vector<MenuItem> options = menu("Options");
             ASSERT_EQ(options.size(), 2u);
             EXPECT_EQ(options[0].id, 8247);
             EXPECT_TRUE(commandInfo(8262).shortName.isEmpty());
             EXPECT_TRUE(commandInfo(8246).shortName.isEmpty());
             EXPECT_EQ(commandInfo(8247).shortName, "Show the User_Content folder");
             EXPECT_TRUE(perform(8262));
             EXPECT_EQ(context->getOutputDeviceNames().count(), 0);
             w.closeButtonPressed();
             EXPECT_FALSE(w.isVisible());
             EXPECT_EQ(gRecorded.quits, 0);
             // Its content is not resized against the title bar, and the mixer hears of no size.
             w.setContentComponentSize(400, 300);
             EXPECT_EQ(w.getAdaptor()->getComponent()->getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
             EXPECT_TRUE(gRecorded.mixerSizes.empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gRecorded = Recorded();
        context->getOutputDeviceNames().clear();
        context->getInputDeviceNames().clear();
        ravelox_Window& w = windowAt(ContentComp::kDefaultWidth, ContentComp::kDefaultHeight, c.form);
        c.check(w);
        mainWindow.reset();
    }
}

TEST_F(WindowTest, PluginFormOfTheWindow) {
    // The plug-in shares the stand-alone program's preferences file.
    writeText(preferencesPath(), "<?xml version=\"1.0\"?>\n<ravelox><checkforupdateatstart value=\"0\"/>"
                                 "<audiodeviceoutput value=\"Host Out\"/></ravelox>");
    mainWindow = std::make_unique<ravelox_Window>(sound);
    ravelox_Window& w = *mainWindow;
    EXPECT_TRUE(w.isHostedInPlugin());
    EXPECT_FALSE(w.getCheckForUpdateAtStart());
    EXPECT_STREQ(context->getOutputDeviceName().c_str(), "Host Out");
    EXPECT_EQ(w.getMenuBarComponent(), nullptr);
    EXPECT_FALSE(content().getMenuBarNames().contains("File"));
    EXPECT_EQ(content().getWidth(), ravelox_Window::kPluginWidth);
    EXPECT_EQ(content().getHeight(), ravelox_Window::kPluginHeight);
    EXPECT_EQ(ravelox_Window::kPluginWidth, 320);
    EXPECT_EQ(ravelox_Window::kPluginHeight, 460);
    EXPECT_FALSE(w.isOnDesktop());
    EXPECT_FALSE(w.isResizable());
    EXPECT_EQ(w.getTitleBarHeight(), 0);
    ASSERT_NE(w.getApp(), nullptr);
    EXPECT_TRUE(w.getApp()->pluginForm);
    auto* splash = dynamic_cast<QvSplashScreen_Ravelox*>(w.getSplash());
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->shownVersionLine().endsWith(", plug-in, 64-bit")) << splash->shownVersionLine();
    EXPECT_TRUE(w.isVisible());
    w.closeButtonPressed();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(gRecorded.quits, 0);
    mainWindow.reset();

    // The stand-alone window keeps its own line and its place on the desktop.
    ravelox_Window& standAlone = windowAt();
    EXPECT_TRUE(standAlone.isOnDesktop());
    EXPECT_FALSE(standAlone.getApp()->pluginForm);
    auto* own = dynamic_cast<QvSplashScreen_Ravelox*>(standAlone.getSplash());
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->shownVersionLine().contains("plug-in"));
    EXPECT_TRUE(own->shownVersionLine().endsWith(", 64-bit"));
}

struct MenuBarChanges : juce::MenuBarModel::Listener {
    void menuBarItemsChanged(juce::MenuBarModel*) override { ++count; }
    void menuCommandInvoked(juce::MenuBarModel*, const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    int count = 0;
};

TEST_F(WindowTest, SoftKeysFromTheMixer) {
    windowAt();
    MenuBarChanges changes;
    content().addListener(&changes);
    pump();
    changes.count = 0;
    int marker = 0;
    struct Case {
        const char* first;
        const char* second;
        const char* firstStored;
        const char* secondStored;
    };
    const Case cases[] = {
        {"Menu", "Play", "Menu", "Play"},
        {"Exit", "Stop", "", "Stop"},
        {nullptr, "Exit", "", ""},
        {"Done", nullptr, "Done", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstStored);
        // The mixer's own start may rebuild the bar as well, so each report is held to a rebuild of its own.
        const int before = changes.count;
        // Reported the way the mixer reports them: through the sound-system context's host callback.
        sound->callHost(reinterpret_cast<void*>(&marker), &marker, 0x7FFF831D, c.first, 0x7FFF831E, c.second);
        const ContentComp::SoftKeys& keys = content().getSoftKeys();
        EXPECT_EQ(keys.firstLabel, c.firstStored);
        EXPECT_EQ(keys.secondLabel, c.secondStored);
        EXPECT_EQ(keys.firstCommand, 0x7FFF831D);
        EXPECT_EQ(keys.secondCommand, 0x7FFF831E);
        EXPECT_EQ(keys.callback, reinterpret_cast<void*>(&marker));
        EXPECT_EQ(keys.callbackArgument, &marker);
        for (int i = 0; i < 20 && changes.count == before; ++i) pump(10);
        EXPECT_GT(changes.count, before) << "the menu bar is rebuilt";
    }
    content().removeListener(&changes);
    // Once the window is gone the reports go nowhere.
    mainWindow.reset();
    EXPECT_EQ(sound->callHost(nullptr, nullptr, 1, "a", 2, "b"), 0);
}

TEST_F(WindowTest, AFocusedComboBoxGetsTheRedFrame) {
    ravelox_Window& w = windowAt();
    juce::ComboBox box;
    box.addItem("one", 1);
    box.setBounds(10, 10, 120, 24);
    content().addAndMakeVisible(box);
    auto frame = [&] {
        juce::Image image(juce::Image::ARGB, 120, 24, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        box.paintEntireComponent(g, true);
        int n = 0;
        for (int x = 0; x < 120; ++x) n += image.getPixelAt(x, 0).getARGB() == raveloxLookAndFeel::kFocusColour;
        return n;
    };
    EXPECT_EQ(&box.getLookAndFeel(), &w.getRaveloxLookAndFeel());
    EXPECT_EQ(frame(), 0);
    box.grabKeyboardFocus();
    ASSERT_TRUE(box.hasKeyboardFocus(true));
    EXPECT_EQ(frame(), 120);
    content().removeChildComponent(&box);
}

class ProbeAdaptor : public QvWidgetJuceComponentAdaptor {
public:
    using QvWidgetJuceComponentAdaptor::QvWidgetJuceComponentAdaptor;
    using QvWidgetJuceComponentAdaptor::releaseComponent;
    QvWidget* createApp(QvHostSurface*) override { return nullptr; }
    QssAppRavelox* getApp() const override { return nullptr; }
};

TEST_F(WindowTest, AdaptorClosingAndRequestsWithoutAComponent) {
    ravelox_Window& w = windowAt();
    QvWidgetJuceComponentAdaptor_Ravelox* adaptor = w.getAdaptor();
    Qv2dComponent_Juce* component = adaptor->getComponent();
    QvHostSurface* surface = adaptor->markClosing();
    ASSERT_EQ(surface, component->getHostSurface());
    EXPECT_TRUE(surface->isClosing());
    // The application asks to close while quitting is under way: nobody is asked to quit again.
    surface->requestClose();
    component->tick();
    pump();
    EXPECT_EQ(gRecorded.quits, 0);
    mainWindow.reset();
    EXPECT_EQ(gRecorded.quits, 0);

    juce::Component parent;
    parent.setSize(200, 100);
    ProbeAdaptor probe(&parent, context.get(), "probe", 0, 0, 200, 100);
    ASSERT_NE(probe.getComponent(), nullptr);
    EXPECT_EQ(probe.getComponent()->getParentComponent(), &parent);
    probe.releaseComponent();
    EXPECT_EQ(parent.getNumChildComponents(), 0);
    probe.setSize(10, 10);
    probe.setPosition(1, 1);
    probe.setBounds(1, 1, 10, 10);
    probe.grabFocus();
    probe.setVisible(false);
    probe.relayoutApp();
    EXPECT_EQ(probe.markClosing(), nullptr);
    EXPECT_EQ(probe.getComponent(), nullptr);
}

}  // namespace
}  // namespace apptest
