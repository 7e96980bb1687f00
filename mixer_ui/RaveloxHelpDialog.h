#pragma once
// The quick help: the message box layout with the help texts in a scrolling list over it, shown through a
// help viewer that starts at the topic help. While it is open its viewer is the current one, to which the
// mixer's list painter hands the help list's rows.

#include <memory>
#include <string>

#include "ui/QvStdDialogs.h"

class ListList;
class QssAppHelpViewer;
class QvFont;
class QvGadget_List;
class RaveloxListView;
class RaveloxScreen;

class RaveloxHelpDialog : public QvStdDialog {
public:
    static constexpr const char* kLayout = "quorvane/gadgets/messagebox/gui.xml";

    explicit RaveloxHelpDialog(RaveloxScreen& screen);
    ~RaveloxHelpDialog() override;
    const char* getName() const override { return "RaveloxDialogHelp"; }
    bool build();
    // A new size: the rows take the help font scaled to it.
    void resizeHook() override;
    void setUpHostSoftKeys() override;
    void onGadgetPressed(QvWidget* gadget) override;
    void onStatus(QvGadget* gadget, int code) override;

    QssAppHelpViewer* viewer() const { return help.get(); }
    QvGadget_List* helpList() const { return gadget; }
    RaveloxListView* view() const { return listView.get(); }
    // The device tags the viewer was given.
    const char* deviceTags() const;
    QvGadget* okGadget() const { return okButton; }

protected:
    bool onCancelKey() override {
        close();
        return true;
    }

private:
    // The viewer's font, row width, bars and surface size for the dialog's size now.
    void fitRows();
    RaveloxScreen& screen;
    QvGadget* okButton = nullptr;
    std::unique_ptr<ListList> list;
    std::unique_ptr<RaveloxListView> listView;
    QvGadget_List* gadget = nullptr;
    std::unique_ptr<QssAppHelpViewer> help;
    int fontSize = 1;
    QvFont* font = nullptr;  // one reference, the viewer's normal font
    int designBar = 0, designIndent = 0;  // the viewer's bar width and text indent at the design size
    std::string tags;
};

RaveloxHelpDialog* createHelpDialog(RaveloxScreen& screen);
