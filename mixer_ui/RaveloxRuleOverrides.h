#pragma once
// What the two settings dialogs with rule overrides share: the scale and harmony override they edit, the
// buttons that open the rule editor on each, the texts that name their presets, and lists of numbered rows.

#include <string>

class IOmbrileRuleEditorParameterChanged_Observer;
class QvDialog;
class QvGadget;
class QvGadget_List;
class QvWidget;
class RaveloxScreen;

struct RaveloxRuleOverrides {
    std::string scaleText, harmonyText;
    int scaleIndex = 0, harmonyIndex = 0;

    // Finds the dialog's rule buttons and shows the presets' names.
    void attach(QvDialog& dialog);
    void showNames() const;
    // Opens the rule editor over the screen when the gadget is one of the rule buttons: true then.
    bool openEditor(RaveloxScreen& screen, const QvWidget* gadget,
                    IOmbrileRuleEditorParameterChanged_Observer* observer) const;
    // Takes a change the rule editor reports; false (nothing taken) for a kind other than scale or harmony.
    bool take(int kind, const char* text, int presetIndex);

private:
    QvDialog* dialog = nullptr;
    QvGadget *scaleButton = nullptr, *harmonyButton = nullptr;
};

// Rows "%d" of every number from first to last; the row of `selected` is selected and its index answered, or
// -1 (the first row stays selected) when it has none.
int fillNumberRows(QvGadget_List* list, int first, int last, int selected);
