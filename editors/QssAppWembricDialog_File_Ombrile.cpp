#include "editors/QssAppWembricDialog_File_Ombrile.h"

#include <cstdio>
#include <cstring>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "base/QvStream.h"
#include "composer/FxPOmbrile.h"
#include "editors/EditorSoftKeys.h"
#include "editors/QvGadget_OmbrileEnvelopeEditor.h"
#include "piece/PieceJson.h"
#include "piece/PieceParameterTable.h"
#include "piece/PieceXml.h"
#include "sound/QssContext.h"
#include "sound/QssStreamUnit.h"
#include "ui/QvGadgetList.h"
#include "ui/QvStdDialogs.h"

namespace {

constexpr int kChosen = 32050;
constexpr int kCommitA = 32052;
constexpr int kCommitB = 32053;

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

}  // namespace

FxPOmbrile* ombrileCompositionOf(QssFxP* unit) {
    if (auto* generic = dynamic_cast<QssAppLibGenericstream*>(unit)) unit = generic->midiUnit();
    if (auto* midi = dynamic_cast<QssMidistreamUnit*>(unit)) return midi->compositionUnit();
    return dynamic_cast<FxPOmbrile*>(unit);
}

// One lock pair around a change of the document, however the change leaves.
struct QssAppWembricDialog_File_Ombrile::Locked {
    explicit Locked(QssAppWembricDialog_File_Ombrile* d) : dialog(d) { dialog->lock(); }
    ~Locked() { dialog->unlock(); }
    QssAppWembricDialog_File_Ombrile* dialog;
};

QssAppWembricDialog_File_Ombrile::QssAppWembricDialog_File_Ombrile(QvHostSurface* surface)
    : QssAppWembricDialog(surface) {}

QssAppWembricDialog_File_Ombrile::~QssAppWembricDialog_File_Ombrile() {
    leave();
    if (unit) unit->release();
}

bool QssAppWembricDialog_File_Ombrile::build(QvWidget* parent, void* dialogData, const QssDialogOpenParams* open) {
    copyOpenParams(&params, open);
    const auto* given = static_cast<const OmbrileEditorData*>(dialogData);
    if (!given || given->size < static_cast<int32_t>(sizeof(OmbrileEditorData)) || !given->streamUnit) return false;
    data = *given;
    unit = ombrileCompositionOf(data.streamUnit);
    if (!unit || !unit->getFile()) {
        unit = nullptr;
        return false;
    }
    // The cell may drop its unit while the editor is open; the editor keeps reading it until it goes.
    unit->retain();
    doc = unit->getFile();

    QvLayoutRequest request;
    request.path = kLayout;
    request.context = this;
    if (!buildFromLayout(parent, request)) return false;

    okButton = findGadget("okbutton");
    cancelButton = findGadget("cancelbutton");
    fileButton = findGadget("filebutton");
    editButton = findGadget("editbutton");
    undoButton = findGadget("undobutton");
    redoButton = findGadget("redobutton");
    viewList = findList("viewlist");
    objectList = findList("objectlist");
    parameterList = findList("parameterlist");
    choiceList = findList("listeditorgadget");
    subPatternList = findList("subpatternlist");
    textField = findGadget("texteditorgadget");
    numberField = findGadget("slidereditortext");
    rulePlaceholder = findSlider("rulegadgetplaceholder");
    slider = findSlider("slidereditorgadget");
    presetButton = findGadget("presetbutton");
    rowAdd = findGadget("subpatternaddbutton");
    rowDelete = findGadget("subpatterndeletebutton");
    rowDown = findGadget("subpatterndownbutton");
    rowUp = findGadget("subpatternupbutton");
    if (objectList) objectList->setRowColourProvider(&rowColour, this);
    if (subPatternList) subPatternList->keepOpen();
    hideGadget("subpatterntext");
    hideGadget("rulegadgetplaceholder");

    // Saving writes into the user's content folder without making folders; make it once here.
    QvFile folder = getDocumentsFolder(getContext());
    folder.appendPath(kUserContent);
    folder.createDirectories();

    rebuildTree();
    if (doc) doc->setUndoListener(this);
    if (QssContext* sound = getSoundContext()) {
        sound->pushDialog(this);
        stacked = true;
    }
    setUpHostSoftKeys();
    return true;
}

void QssAppWembricDialog_File_Ombrile::setFileEditor(IOmbrileFileEditor* editor, mm_cellinfo* c) {
    owner = editor;
    cell = c;
}

Ombrile_File* QssAppWembricDialog_File_Ombrile::currentDocument() const {
    return unit ? unit->getFile() : nullptr;
}

void QssAppWembricDialog_File_Ombrile::close() {
    if (isClosing()) return;
    leave();
    QssAppWembricDialog::close();
}

void QssAppWembricDialog_File_Ombrile::leave() {
    if (stacked) {
        stacked = false;
        if (QssContext* sound = getSoundContext()) sound->popDialog(this);
    }
    // A load may have replaced the document this editor listened to; only the one playing now is told.
    Ombrile_File* current = currentDocument();
    if (current && current == doc && current->getUndoListener() == this) current->setUndoListener(nullptr);
}

char* QssAppWembricDialog_File_Ombrile::takeResultText() {
    Ombrile_File* current = currentDocument();
    if (!current) return nullptr;
    QvStream_ReadWrite_Memory* stream = createMemoryStream(0);
    if (!stream) return nullptr;
    writePieceXml(current, stream, false);
    int size = 0;
    char* text = reinterpret_cast<char*>(stream->contents(&size));
    stream->close();
    return text;
}

// ---------------------------------------------------------------- keys, OK and Cancel

bool QssAppWembricDialog_File_Ombrile::handleEvent(QvKeyEvent* event) {
    const EditorAnswer answer = isClosing() ? EditorAnswer::None : editorAnswerOf(event);
    if (answer == EditorAnswer::Ok) confirm();
    if (answer == EditorAnswer::Cancel) cancel();
    return answer != EditorAnswer::None || QssAppWembricDialog::handleEvent(event);
}

void QssAppWembricDialog_File_Ombrile::setUpHostSoftKeys() {
    setEditorSoftKeys(this);
}

void QssAppWembricDialog_File_Ombrile::confirm() {
    if (params.onOk) params.onOk(params.callbackContext, this, params.user);
}

void QssAppWembricDialog_File_Ombrile::cancel() {
    if (params.onCancel) params.onCancel(params.callbackContext, this, params.user);
}

// ---------------------------------------------------------------- locking and undo

void QssAppWembricDialog_File_Ombrile::lock() {
    if (owner)
        owner->lockSoundSystem();
    else if (QssContext* sound = getSoundContext())
        sound->lock();
}

void QssAppWembricDialog_File_Ombrile::unlock() {
    if (owner)
        owner->unlockSoundSystem();
    else if (QssContext* sound = getSoundContext())
        sound->unlock();
}

void QssAppWembricDialog_File_Ombrile::refreshUndoButtons() {
    if (undoButton) undoButton->setEnabled(doc && doc->canUndo());
    if (redoButton) redoButton->setEnabled(doc && doc->canRedo());
}

void QssAppWembricDialog_File_Ombrile::commitValue(const char* text) {
    if (!doc || !value) return;
    {
        Locked hold(this);
        doc->setValueUndoable(value, text ? text : "", 0);
    }
    refreshUndoButtons();
}

void QssAppWembricDialog_File_Ombrile::changed(Ombrile_File_ParameterInstance* changedValue) {
    if (changedValue && changedValue == value) showParameterEditor();
    refreshUndoButtons();
}

void QssAppWembricDialog_File_Ombrile::ruleParameterChanged(const char* valueText) {
    commitValue(valueText);
}

void QssAppWembricDialog_File_Ombrile::onEnvelopeParameterChanged(void*) {
    refreshUndoButtons();
}

// ---------------------------------------------------------------- the tree

bool QssAppWembricDialog_File_Ombrile::inStep() {
    if (isClosing()) return false;
    // The owner may have loaded another piece into the unit (Cancel does, before it closes the editor).
    if (currentDocument() != doc) rebuildTree();
    return doc != nullptr;
}

QvGadget_List* QssAppWembricDialog_File_Ombrile::list(const char* name) const {
    return findList(name);
}

bool QssAppWembricDialog_File_Ombrile::rowColour(void*, int, const char* text, QvColour* colour) {
    return ombrileObjectRowColour(text, colour);
}

void QssAppWembricDialog_File_Ombrile::rebuildTree() {
    Ombrile_File* current = currentDocument();
    if (current != doc) {
        // The old document went with the load that replaced it.
        doc = current;
        if (doc) doc->setUndoListener(this);
    }
    instances.clear();
    listClearRows(objectList);
    for (const OmbrileObjectRow& row : ombrileObjectRows(doc)) {
        listAppendRow(objectList, row.text.c_str());
        instances.push_back(row.instance);
    }
    selectObjectRow(0);
}

void QssAppWembricDialog_File_Ombrile::selectObjectRow(int row) {
    if (objectList) objectList->select(row);
    selectObject();
}

void QssAppWembricDialog_File_Ombrile::selectObject() {
    const int row = objectList ? objectList->getSelectedIndex() : -1;
    instance = row >= 0 && row < static_cast<int>(instances.size()) ? instances[static_cast<size_t>(row)] : nullptr;
    listClearRows(viewList);
    if (instance) {
        for (const std::string& g : ombrileGroupsOf(instance->getObjectType())) listAppendRow(viewList, g.c_str());
        if (viewList) viewList->select(ombrileInitialGroup(instance));
    }
    const bool many = viewList && viewList->getCount() != 1;
    gadgetShow(viewList, many);
    gadgetShow(findGadget("parametergrouptext"), many);
    fillParameterList();
}

void QssAppWembricDialog_File_Ombrile::fillParameterList() {
    const char* selectedGroup = viewList ? viewList->getSelectedText() : nullptr;
    group = selectedGroup ? selectedGroup : "";
    const OmbrileParameterRows rows = ombrileParameterRows(instance, group);
    listClearRows(parameterList);
    for (const std::string& name : rows.names) listAppendRow(parameterList, name.c_str());
    parameterIds = rows.ids;
    if (parameterList && !rows.names.empty()) parameterList->select(rows.selected);
    const bool many = parameterList && parameterList->getCount() != 1;
    gadgetShow(parameterList, many);
    gadgetShow(findGadget("parametertext"), many);
    showParameterEditor();
    refreshUndoButtons();
}

void QssAppWembricDialog_File_Ombrile::hideEditors() {
    for (QvGadget* g : {textField, presetButton, numberField, static_cast<QvGadget*>(slider),
                        static_cast<QvGadget*>(choiceList), static_cast<QvGadget*>(subPatternList), rowAdd,
                        rowDelete, rowDown, rowUp, findGadget("texteditortext"), findGadget("listeditortext")})
        gadgetShow(g, false);
    if (ruleGadget) gadgetShow(ruleGadget, false);
    for (QvGadget_OmbrileEnvelopeEditor* g : envelopeGadgets) gadgetShow(g, false);
}

void QssAppWembricDialog_File_Ombrile::showParameterEditor() {
    const int row = parameterList ? parameterList->getSelectedIndex() : -1;
    const int id = row >= 0 && row < static_cast<int>(parameterIds.size()) ? parameterIds[static_cast<size_t>(row)] : 0;
    value = instance && id ? instance->parameterInstanceById(id) : nullptr;
    hideEditors();
    editorShown = OmbrileEditor::None;
    const PieceParameterDefinition* def = value ? value->getDefinition() : nullptr;
    if (!def) return;
    fieldText.set(value->formatValue());
    editorShown = ombrileEditorOf(def->kind);
    switch (editorShown) {
        case OmbrileEditor::Text:
            gadgetSetText(textField, fieldText.c_str());
            gadgetShow(textField, true);
            gadgetShow(findGadget("texteditortext"), true);
            break;
        case OmbrileEditor::Slider: {
            const int range = def->last - def->first;
            const int current = qvAtol(fieldText.c_str()) - def->first;
            segmented = ombrileSliderSegmented(def);
            if (slider) {
                if (segmented) {
                    slider->setValueMode(0, range);
                    slider->setPositionFromValue(current);
                } else {
                    slider->clearValueMode();
                    slider->setSteps(range);
                    slider->setPosition(current, false);
                }
            }
            gadgetSetText(numberField, fieldText.c_str());
            gadgetShow(numberField, true);
            gadgetShow(slider, true);
            break;
        }
        case OmbrileEditor::Choice: {
            const OmbrileChoiceRows choice = ombrileChoiceRows(value);
            listClearRows(choiceList);
            for (const std::string& r : choice.rows) listAppendRow(choiceList, r.c_str());
            if (choiceList) choiceList->select(choice.selected);
            gadgetShow(choiceList, true);
            gadgetShow(findGadget("listeditortext"), true);
            break;
        }
        case OmbrileEditor::Rule: {
            // One gadget serves every rule parameter: the dialog's gadgets stay laid out for its whole life.
            if (!ruleGadget && rulePlaceholder) {
                const QvGadgetCreate& box = rulePlaceholder->getCreateRecord();
                QvRuleEditorRequest r;
                r.parent = this;
                r.kind = id;
                r.text = fieldText.c_str();
                r.x = box.x;
                r.y = box.y;
                r.w = box.width;
                r.h = box.height;
                r.fontSize = textField ? textField->getCreateRecord().fontSize : 0;
                ruleGadget = createRuleEditorGadget(r);
                if (ruleGadget) ruleGadget->setObserver(this);
            }
            if (!ruleGadget) break;
            ruleGadget->setKindOrId(id);
            ruleGadget->setText(fieldText.c_str());
            gadgetShow(ruleGadget, true);
            gadgetFocus(ruleGadget);
            break;
        }
        case OmbrileEditor::Envelope: {
            // A gadget is bound to its value for life: each envelope shown keeps its own, hidden while another
            // shows, so none is taken from under a pointer that still holds it.
            envelopeGadget = nullptr;
            for (QvGadget_OmbrileEnvelopeEditor* g : envelopeGadgets)
                if (g->parameter() == value) envelopeGadget = g;
            if (envelopeGadget) {
                gadgetShow(envelopeGadget, true);
                gadgetFocus(envelopeGadget);
                break;
            }
            if (!textField) break;
            QvEnvelopeEditorRequest r;
            r.parent = this;
            r.parameter = value;
            r.fontSize = textField->getFontSize();
            r.x = textField->getX();
            r.y = textField->getY();
            r.width = textField->getWidth();
            r.height = textField->getHeight();
            r.observer = this;
            envelopeGadget = createEnvelopeEditorGadget(r);
            if (!envelopeGadget) break;
            envelopeGadgets.push_back(envelopeGadget);
            gadgetShow(envelopeGadget, true);
            gadgetFocus(envelopeGadget);
            break;
        }
        case OmbrileEditor::Patterns:
            gadgetSetText(textField, fieldText.c_str());
            for (QvGadget* g : {textField, presetButton, static_cast<QvGadget*>(subPatternList), rowAdd, rowDelete,
                                rowDown, rowUp})
                gadgetShow(g, true);
            fillSubPatternList();
            break;
        case OmbrileEditor::None:
            break;
    }
}

// ---------------------------------------------------------------- gadget notifications

void QssAppWembricDialog_File_Ombrile::onGadgetPressed(QvWidget* widget) {
    auto* gadget = dynamic_cast<QvGadget*>(widget);
    if (!gadget || isClosing()) return;
    if (!inStep()) return;
    if (gadget == okButton) return confirm();
    if (gadget == cancelButton) return cancel();
    if (gadget == undoButton || gadget == redoButton) {
        const bool undo = gadget == undoButton;
        if (doc && (undo ? doc->canUndo() : doc->canRedo())) {
            Locked hold(this);
            if (undo)
                doc->undo();
            else
                doc->redo();
        }
        return refreshUndoButtons();
    }
    if (gadget == fileButton) return menu(kFileMenu, fileMenuEntries());
    if (gadget == editButton) return menu(kEditMenu, editMenuEntries());
    if (gadget == presetButton) return menu(kPresetMenu, OmbrilePatternEditor::presetEntries());
    if (gadget == rowAdd || gadget == rowDelete || gadget == rowDown || gadget == rowUp) pressRowButton(gadget);
}

void QssAppWembricDialog_File_Ombrile::onSliderMoved(QvGadget* gadget, int position) {
    if (!inStep()) return;
    if (gadget != slider || editorShown != OmbrileEditor::Slider || !value) return;
    const PieceParameterDefinition* def = value->getDefinition();
    const int number = (segmented ? slider->valueFromPosition() : position) + def->first;
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    commitValue(text);
    gadgetSetText(numberField, text);
}

void QssAppWembricDialog_File_Ombrile::handleGadgetEvent(QvGadget* gadget, int code) {
    if (!inStep()) return;
    if (!gadget || (code != kCommitA && code != kCommitB) || !value) return;
    const std::string typed = gadgetGetText(gadget);
    if (gadget == numberField) {
        if (editorShown != OmbrileEditor::Slider) return;
        const PieceParameterDefinition* def = value->getDefinition();
        bool clamped = false;
        const std::string text = ombrileTypedNumber(def, typed.c_str(), &clamped);
        if (clamped) gadgetSetText(numberField, text.c_str());
        const int number = qvAtol(text.c_str()) - def->first;
        if (slider && segmented)
            slider->setPositionFromValue(number);
        else if (slider)
            slider->setPosition(number, false);
        commitValue(text.c_str());
        return;
    }
    if (gadget != textField) return;
    if (editorShown == OmbrileEditor::Text) {
        commitValue(typed.c_str());
        fieldText.set(typed.c_str());
        return;
    }
    if (editorShown != OmbrileEditor::Patterns) return;
    std::string joined;
    switch (patterns.type(typed.c_str(), &joined)) {
        case OmbrilePatternEditor::Typed::Revert:
            gadgetSetText(textField, patterns.selectedText());
            break;
        case OmbrilePatternEditor::Typed::Rejected:
            showRows();
            break;
        case OmbrilePatternEditor::Typed::Commit:
            commitValue(joined.c_str());
            fieldText.set(typed.c_str());
            fillSubPatternList();
            break;
    }
}

void QssAppWembricDialog_File_Ombrile::onStatus(QvGadget* gadget, int code) {
    if (!inStep()) return;
    if (gadget == subPatternList) {
        patterns.select(subPatternList->getSelectedIndex());
        if (code != kChosen) setRowButtons();
        gadgetSetText(textField, patterns.selectedText());
        return;
    }
    if (code != kChosen) return;
    if (gadget == objectList) return selectObject();
    if (gadget == viewList) return fillParameterList();
    if (gadget == parameterList) return showParameterEditor();
    if (gadget == choiceList && editorShown == OmbrileEditor::Choice) {
        if (const char* text = choiceList->getSelectedText()) commitValue(text);
    }
}

// ---------------------------------------------------------------- pattern rows

void QssAppWembricDialog_File_Ombrile::fillSubPatternList() {
    patterns.fill(value ? value->getText() : "");
    showRows();
}

void QssAppWembricDialog_File_Ombrile::showRows() {
    listClearRows(subPatternList);
    for (const std::string& row : patterns.rows()) listAppendRow(subPatternList, row.c_str());
    if (subPatternList && patterns.selected() >= 0) subPatternList->select(patterns.selected());
    setRowButtons();
    gadgetSetText(textField, patterns.selectedText());
}

void QssAppWembricDialog_File_Ombrile::setRowButtons() {
    const OmbrilePatternEditor::Buttons b = patterns.buttons();
    if (rowDelete) rowDelete->setEnabled(b.remove);
    if (rowUp) rowUp->setEnabled(b.up);
    if (rowDown) rowDown->setEnabled(b.down);
}

void QssAppWembricDialog_File_Ombrile::pressRowButton(QvGadget* button) {
    if (editorShown != OmbrileEditor::Patterns) return;
    std::optional<std::string> joined;
    if (button == rowAdd) joined = patterns.add();
    if (button == rowDelete) joined = patterns.remove();
    if (button == rowDown) joined = patterns.moveDown();
    if (button == rowUp) joined = patterns.moveUp();
    showRows();
    if (!joined) return;
    fieldText.set(patterns.selectedText());
    commitValue(joined->c_str());
}

void QssAppWembricDialog_File_Ombrile::runPreset(const std::string& entry) {
    if (editorShown != OmbrileEditor::Patterns) return;
    const std::optional<std::string> result = patterns.preset(entry, presetRandom);
    if (!result) return;
    if (!ombrilePatternValid(*result)) {
        alert("Invalid value", "The pattern value is invalid, and cannot be set!");
        return;
    }
    gadgetSetText(textField, result->c_str());
    commitValue(result->c_str());
    fillSubPatternList();
}

// ---------------------------------------------------------------- menus

void QssAppWembricDialog_File_Ombrile::alert(const char* title, const char* message) {
    showAlert(this, title, message);
}

void QssAppWembricDialog_File_Ombrile::menu(int selector, const std::vector<std::string>& entries) {
    std::vector<const char*> rows;
    for (const std::string& e : entries) rows.push_back(e.c_str());
    const char* title = selector == kTemplateMenu ? "New Ombrile..." : "File...";
    showItemSelector(this, selector, rows.data(), static_cast<int>(rows.size()), 0, title, nullptr, this);
}

void QssAppWembricDialog_File_Ombrile::dialogItemSelected(int selectorId, int row, const char* text) {
    if (row < 0 || !text || isClosing()) return;
    switch (selectorId) {
        case kFileMenu: return runFileAction(text);
        case kEditMenu: return runEditAction(text);
        case kPresetMenu: return runPreset(text);
        case kTemplateMenu: {
            if (!owner) return;
            const std::string path = std::string(kTemplates) + "/" + text + ".ombrile";
            if (!owner->loadPiece(cell, path.c_str(), nullptr, 0)) alert("Load failed", "Load of Ombrile file failed.");
            rebuildTree();
            return;
        }
        default: return;
    }
}

std::vector<std::string> QssAppWembricDialog_File_Ombrile::fileMenuEntries() const {
    std::vector<std::string> entries;
    if (owner) {
        entries.emplace_back("New from Template");
        entries.emplace_back("Import Ombrile File");
    }
    entries.emplace_back("Export Ombrile File");
    entries.emplace_back("Save Ombrile File to User_Content");
    return entries;
}

void QssAppWembricDialog_File_Ombrile::runFileAction(const std::string& entry) {
    if (entry == "New from Template" && owner) {
        std::vector<std::string> names;
        QvFileSystem* fs = getContext() ? getContext()->getFileSystem() : nullptr;
        if (QV_DIR* dir = fs ? fs->openDir(kTemplates) : nullptr) {
            while (const char* name = dir->nextName()) {
                const char* dot = std::strrchr(name, '.');
                if (dot && std::strcmp(dot + 1, "ombrile") == 0) names.emplace_back(name, dot);
            }
            dir->release();
        }
        menu(kTemplateMenu, names);
        return;
    }
    if (entry == "Import Ombrile File" && owner) {
        int length = 0;
        char* text = getClipboardText(&length);
        if (!text || length <= 0) {
            if (text) qvFree(text);
            alert("Not found", "There is no Ombrile file currently in the clipboard.");
            return;
        }
        const char* prefix = pieceShareUrlPrefix();
        const int prefixLength = static_cast<int>(std::strlen(prefix));
        if (length > prefixLength && std::strncmp(text, prefix, static_cast<size_t>(prefixLength)) == 0) {
            if (!owner->loadPiece(cell, "", text, length))
                alert("Import failed", "Import of Ombrile data from clipboard failed.");
            rebuildTree();
        }
        qvFree(text);
        return;
    }
    if (entry == "Export Ombrile File") {
        int length = 0;
        char* text = doc ? makePieceUrlText(doc, &length) : nullptr;
        if (!text || setClipboardText(text) != 0) {
            alert("Failed!", "Ombrile file could not be exported to clipboard");
        } else {
            char message[96];
            std::snprintf(message, sizeof message, "Ombrile file exported to clipboard (%d characters)", length);
            alert("Done!", message);
        }
        if (text) qvFree(text);
        return;
    }
    if (entry == "Save Ombrile File to User_Content") {
        QvEditTextRequest request;
        request.title = "Save Ombrile File as";
        request.text = "";
        request.result = this;
        request.requestId = kSaveName;
        showEditTextDialog(this, request);
    }
}

void QssAppWembricDialog_File_Ombrile::editTextDialogResult(bool confirmed, int requestId, const char* text) {
    if (!confirmed || isClosing()) return;
    if (requestId == kSaveName) {
        if (text && *text) saveAs(text);
        return;
    }
    if (requestId != kRename || !instance) return;
    if (validName(text)) {
        const int row = objectList ? objectList->getSelectedIndex() : -1;
        const std::string shown = std::string(ombrileTreeTypeName(instance->getObjectType())) + " - " + text;
        listSetRowText(objectList, row, shown.c_str());
        Locked hold(this);
        doc->renameInstance(instance, text);
    }
    refreshUndoButtons();
}

bool QssAppWembricDialog_File_Ombrile::validName(const char* name) {
    const char* problem = nullptr;
    if (!name || !*name)
        problem = "The name must not be empty!";
    else if (std::strcmp(name, "?") == 0)
        problem = "The value ? is not allowed for a name!";
    else if (!instance->getObject()->isNameUnique(name))
        problem = "The value you supply must be unique!";
    if (problem) alert("Invalid name!", problem);
    return problem == nullptr;
}

void QssAppWembricDialog_File_Ombrile::saveAs(const char* name) {
    // The name becomes part of a path: it must stay a file of the user's content folder.
    const std::string n = name;
    if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos || n.find("..") != std::string::npos) {
        alert("Invalid name!", "The name must not hold \"/\", \"\\\" or \"..\"!");
        return;
    }
    const std::string path = std::string(kUserContent) + "/" + n + ".ombrile";
    QvFileSystem* fs = getContext() ? getContext()->getFileSystem() : nullptr;
    QvFileInfo info;
    if (fs && fs->getFileInfo(path.c_str(), &info) == 0) {
        showAlertOkCancel(this, new IQvAlertResult_OmbrileSave(this, path.c_str()), 0, "Overwrite file?",
                          "A Ombrile file with this name already exists - overwrite it?");
        return;
    }
    saveTo(path.c_str());
}

bool QssAppWembricDialog_File_Ombrile::saveTo(const char* path) {
    int length = 0;
    char* text = doc ? makePieceUrlText(doc, &length) : nullptr;
    if (!text) {
        alert("Failed!", "Ombrile file data could not be extracted");
        return false;
    }
    QvFile file = getDocumentsFolder(getContext());
    file.appendPath(path);
    // The old file stays whole until the new one is: a full disk fails the save, never the file.
    QvStream* stream = createFileReplaceStream(file, false);
    bool written = false;
    if (stream) {
        written = stream->write(text, length) == length;
        written = stream->close() == 0 && written;
    }
    qvFree(text);
    if (written)
        alert("Done!", "Ombrile file saved.");
    else
        alert("Failed!", "Ombrile file could not be saved.");
    return written;
}

std::vector<std::string> QssAppWembricDialog_File_Ombrile::editMenuEntries() const {
    std::vector<std::string> entries;
    const char* typeName = instance ? ombrileTreeTypeName(instance->getObjectType()) : nullptr;
    if (!typeName) return entries;
    const bool several = objectList && objectList->getCount() > 1;
    entries.emplace_back("Rename");
    entries.push_back(std::string("Add ") + typeName);
    if (several) entries.push_back(std::string("Cut ") + typeName);
    entries.push_back(std::string("Copy ") + typeName);
    entries.emplace_back("Copy Parameter");
    QvString name;
    int kind = 0, type = 0, parameterId = 0;
    if (queryClipboard(&name, &kind, &type, &parameterId)) {
        if (kind == 1 && objectTypeName(type)) entries.push_back(std::string("Paste ") + objectTypeName(type));
        if (kind == 2 && type == instance->getObjectType() && value && value->getParameter()->getId() == parameterId)
            entries.push_back(std::string("Paste ") + typeName + " Parameter - " + name.c_str());
    }
    if (several) entries.push_back(std::string("Delete ") + typeName);
    entries.emplace_back("Default Parameter");
    return entries;
}

void QssAppWembricDialog_File_Ombrile::runEditAction(const std::string& entry) {
    if (!instance || !doc) return;
    const bool several = objectList && objectList->getCount() > 1;
    auto selectInstance = [this](Ombrile_File_ObjectInstance* wanted) {
        for (size_t i = 0; i < instances.size(); ++i)
            if (instances[i] == wanted) return selectObjectRow(static_cast<int>(i));
    };
    if (entry == "Rename") {
        QvEditTextRequest request;
        request.title = "Rename";
        request.text = instance->getName();
        request.result = this;
        request.requestId = kRename;
        showEditTextDialog(this, request);
    } else if (startsWith(entry, "Add ")) {
        if (std::strcmp(instance->getName(), "File") == 0 || std::strcmp(instance->getName(), "Piece") == 0) return;
        Ombrile_File_ObjectInstance* added = nullptr;
        {
            Locked hold(this);
            added = doc->addNewInstance(instance->getObject(), instance->getName(), instance);
        }
        rebuildTree();
        if (added) selectInstance(added);
        refreshUndoButtons();
    } else if (startsWith(entry, "Cut ")) {
        if (!several) return;
        if (copyInstanceToClipboard(instance, nullptr)) {
            {
                Locked hold(this);
                doc->removeInstance(instance);
            }
            instance = nullptr;
            value = nullptr;
            rebuildTree();
            alert("Cut!", "Object cut to clipboard!");
        }
        refreshUndoButtons();
    } else if (entry == "Copy Parameter") {
        if (value) copyValueToClipboard(value, nullptr);
    } else if (startsWith(entry, "Paste ")) {
        int length = 0;
        char* text = getClipboardText(&length);
        if (!text) return;
        int type = 0, parameterId = 0;
        const int kind = classifyClipboardText(text, &type, &parameterId, nullptr);
        if (kind == 1) {
            Ombrile_File_ObjectInstance* pasted = nullptr;
            {
                Locked hold(this);
                pasted = pasteInstance(doc, text, instance);
            }
            if (pasted) {
                rebuildTree();
                selectInstance(pasted);
                alert("Pasted object!", "Object pasted OK!");
            }
        } else if (kind == 2 && value && type == instance->getObjectType() &&
                   value->getParameter()->getId() == parameterId) {
            bool pasted = false;
            {
                Locked hold(this);
                pasted = pasteValue(value, text);
            }
            if (pasted) {
                showParameterEditor();
                alert("Pasted parameter!", "Parameter pasted OK!");
            }
        }
        qvFree(text);
    } else if (startsWith(entry, "Delete ")) {
        if (!several) return;
        {
            Locked hold(this);
            doc->removeInstance(instance);
        }
        instance = nullptr;
        value = nullptr;
        rebuildTree();
        refreshUndoButtons();
    } else if (entry == "Default Parameter") {
        if (!value) return;
        {
            Locked hold(this);
            doc->setValueUndoable(value, value->getDefinition()->defaultText, 0);
        }
        refreshUndoButtons();
        showParameterEditor();
    } else if (startsWith(entry, "Copy ")) {
        if (copyInstanceToClipboard(instance, nullptr)) alert("Cut!", "Object copied to clipboard!");
    }
}

// ---------------------------------------------------------------- the save question

IQvAlertResult_OmbrileSave::IQvAlertResult_OmbrileSave(QssAppWembricDialog_File_Ombrile* e, const char* p)
    : editor(e), path(p) {
    // Held through the question: the answer may come after the editor was asked to close.
    if (editor) editor->retain();
}

IQvAlertResult_OmbrileSave::~IQvAlertResult_OmbrileSave() {
    if (editor) editor->release();
}

void IQvAlertResult_OmbrileSave::alertResult(int, bool confirmed) {
    // A closing editor may already be looking at a piece its owner put back: it saves nothing then.
    if (confirmed && editor && !editor->isClosing()) editor->saveTo(path.c_str());
    delete this;
}
