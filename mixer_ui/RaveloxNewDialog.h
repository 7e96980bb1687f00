#pragma once
// Where a new mix begins: the installed paks as a check list (generative and loop paks each behind a filter),
// the row under the cursor the pak the mix is based on, the checked rows the paks a random mix draws from. Its
// buttons make an empty mix, a random mix, or a mix from a template; the mix itself is made by the application
// after the dialog has closed. The check marks reach the pak records when the dialog finishes, whatever it
// finishes with.

#include "ui/QvStdDialogs.h"

class QvGadget_Checkbox;
class QvGadget_List;
class RaveloxScreen;
struct RaveloxPak;
struct RaveloxRandomOptions;

// The loop paks are told by the start of their folder names, in any case: "QV_AL", "QV_Loo" or "User_Content".
bool raveloxIsLoopPak(const char* folderName);

class RaveloxNewDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/ravelox_new/gui.xml";
    // The result passed to the application: none, an empty mix, a random mix, a mix from a template.
    enum Result : int { kNone = -1, kEmpty = 1, kRandom = 2, kTemplate = 3 };

    explicit RaveloxNewDialog(RaveloxScreen& screen);
    const char* getName() const override { return "RaveloxNewDialog"; }
    bool build();
    void setUpHostSoftKeys() override;
    void onGadgetPressed(QvWidget* gadget) override;

    // The list from the pak records under the filters of the randomisation settings.
    void fillPakList();
    QvGadget_List* pakList() const { return list; }
    int result() const { return resultCode; }

protected:
    bool onCancelKey() override {
        finish(kNone);
        return true;
    }

private:
    // True when some row is checked; otherwise the user is told to check one first.
    bool anyPakChecked();
    void rememberCursorPak();
    // The check marks into the records, the cursor's pak into the application; closes, then hands the
    // result on.
    void finish(int result);

    RaveloxScreen& screen;
    RaveloxRandomOptions* randomValues = nullptr;
    int resultCode = kNone;
    bool finished = false;
    QvGadget *okButton = nullptr, *cancelButton = nullptr, *emptyButton = nullptr, *randomButton = nullptr,
             *settingsButton = nullptr, *templateButton = nullptr, *defaultPaksButton = nullptr;
    QvGadget_Checkbox *genCheckbox = nullptr, *loopCheckbox = nullptr, *contentFilterCheckbox = nullptr;
    QvGadget_List* list = nullptr;
};

// Makes, builds and shows the new-mix dialog over the screen for the application's randomisation settings;
// null, and nothing shown, when its layout does not load.
RaveloxNewDialog* createNewDialog(RaveloxScreen& screen);
