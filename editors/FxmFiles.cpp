// The network editor's files: save as (asking before an overwrite), the chooser of saved and built-in
// networks, and the clipboard.
#include <algorithm>
#include <cstring>

#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvPlatform.h"
#include "base/QvReplaceFile.h"
#include "base/QvStream.h"
#include "editors/EditorClipboard.h"
#include "editors/IWembricFxmOpen.h"
#include "editors/QssAppWembricDialog_Fxm.h"
#include "editors/WembricAlertResults.h"
#include "sound/DecodeToMemory.h"
#include "ui/QvStdDialogs.h"

namespace {

constexpr const char* kFxFolder = "quorvane/ravelox/fx";
constexpr const char* kSynthFolder = "quorvane/ravelox/tg";
constexpr const char* kWritable = ";c=0x000000ff;";
constexpr const char* kBuiltIn = ";c=0x00000000;";

// The typed name becomes part of a path, so it may not lead anywhere else.
bool isPlainName(const char* name) {
    return !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

bool hasFxmExtension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot + 1, "fxm") == 0;
}

std::string pathOfRow(const std::string& row) {
    return row.substr(0, row.find(';'));
}

}  // namespace

const char* QssAppWembricDialog_Fxm::networkFolder() const {
    return isFxNetwork() ? kFxFolder : kSynthFolder;
}

void QssAppWembricDialog_Fxm::makeNetworkFolders() {
    QvContext* context = getContext();
    if (!context) return;
    for (const char* folder : {kFxFolder, kSynthFolder})
        createDirectories(context, resolveDocumentsFile(context, folder, false).c_str());
}

void QssAppWembricDialog_Fxm::askSaveName() {
    QvEditTextRequest request;
    request.title = "Save FX network as";
    request.text = "";
    request.result = this;
    showEditTextDialog(this, request);
}

void QssAppWembricDialog_Fxm::editTextDialogResult(bool confirmed, int, const char* name) {
    if (!confirmed || !name || !*name || isClosing()) return;
    if (!isPlainName(name)) {
        showAlert(this, "Invalid name", "A network name cannot hold \"/\", \"\\\" or \"..\".");
        return;
    }
    const std::string path = std::string(networkFolder()) + "/" + name + ".fxm";
    QvContext* context = getContext();
    QvFileInfo info;
    if (context && context->getFileSystem() && context->getFileSystem()->getFileInfo(path.c_str(), &info) == 0) {
        showAlertOkCancel(this, new IQvAlertResult_FxmSave(link, path.c_str(), name), 0, "Overwrite file??",
                          "A FX network file with this name already exists - overwrite it?");
        return;
    }
    saveNetwork(path.c_str(), name);
}

bool QssAppWembricDialog_Fxm::saveNetwork(const char* path, const char* name) {
    if (!model || !path) return false;
    char* text = writeFxmText();
    if (!text) return false;
    QvStream* stream = nullptr;
    if (params.fileOpener) {
        stream = params.fileOpener->openFxmStream(this, path, "wb");
    } else if (QvContext* context = getContext()) {
        stream = createFileReplaceStream(QvFile(context, resolveDocumentsFile(context, path, false)), false);
    }
    if (!stream) {
        qvFree(text);
        return false;
    }
    if (params.edit) params.edit->setLastFilePath(this, path);
    const int length = static_cast<int>(std::strlen(text));
    bool written = stream->write(text, length) == length;
    // The stream puts the file in place as it closes; the old file stays whole when it cannot.
    written = stream->close() == 0 && written;
    qvFree(text);
    if (!written) {
        showAlert(this, "Failed!", "FX network could not be saved.");
        return false;
    }
    rememberedName[isFxNetwork() ? 0 : 1] = name ? name : "";
    showAlert(this, "Done!", "FX network saved to file.");
    return true;
}

std::vector<std::string> QssAppWembricDialog_Fxm::networkFileRows() const {
    struct Row {
        std::string text;
        bool writable;
        int64_t modified;
    };
    std::vector<Row> rows;
    QvContext* context = getContext();
    QvFileSystem* files = context ? context->getFileSystem() : nullptr;
    QV_DIR* dir = files ? files->openDir(networkFolder()) : nullptr;
    if (!dir) return {};
    while (const QV_DIR_Entry* entry = dir->next()) {
        const char* name = entry->name.c_str();
        if (entry->isDirectory || !hasFxmExtension(name)) continue;
        const std::string path = std::string(networkFolder()) + "/" + name;
        QvFileInfo info;
        if (files->getFileInfo(path.c_str(), &info) != 0) continue;
        const bool writable = (info.mode & QvStatInfo::kOwnerWrite) != 0;
        const std::string base(name, std::strrchr(name, '.') - name);
        rows.push_back({path + (writable ? kWritable : kBuiltIn) + base, writable, info.modified});
    }
    dir->release();
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.writable != b.writable) return a.writable;
        if (a.writable) return a.modified > b.modified;
        return a.text < b.text;
    });
    std::vector<std::string> out;
    for (Row& r : rows) out.push_back(std::move(r.text));
    return out;
}

void QssAppWembricDialog_Fxm::showFileList() {
    closeUnitEditor();
    fileRows = networkFileRows();
    if (fileRows.empty()) return;
    const std::string& remembered = rememberedRow[isFxNetwork() ? 0 : 1];
    const auto found = std::find(fileRows.begin(), fileRows.end(), remembered);
    const int preselected = found == fileRows.end() ? 0 : static_cast<int>(found - fileRows.begin());
    std::vector<const char*> items;
    for (const std::string& row : fileRows) items.push_back(row.c_str());
    showItemSelector(this, 0, items.data(), static_cast<int>(items.size()), preselected, "Open FX network", nullptr,
                     this);
}

void QssAppWembricDialog_Fxm::dialogItemSelected(int, int row, const char*) {
    if (row < 0 || row >= static_cast<int>(fileRows.size()) || isClosing()) return;
    const std::string chosen = fileRows[static_cast<size_t>(row)];
    const std::string path = pathOfRow(chosen);
    int size = 0;
    unsigned char* bytes = loadFileToMemory(path.c_str(), &size, params.soundContext, nullptr);
    if (qvIsErrorResult(bytes)) bytes = nullptr;
    if (!bytes) return;
    if (size > 0) {
        rememberedRow[isFxNetwork() ? 0 : 1] = chosen;
        if (params.edit) params.edit->setLastFilePath(this, path.c_str());
        if (loadNetworkText(reinterpret_cast<const char*>(bytes), size) != 0)
            showAlert(this, "Open failed", "Failed to import the selected file - is it in a valid format?");
    }
    qvFree(bytes);
}

void QssAppWembricDialog_Fxm::exportToClipboard() {
    char* text = model ? writeFxmText() : nullptr;
    exportTextToClipboard(this, text, "FX network exported to clipboard.");
    qvFree(text);
}

void QssAppWembricDialog_Fxm::importFromClipboard() {
    closeUnitEditor();
    int length = 0;
    char* text = getClipboardText(&length);
    if (!text) return;
    // A text the reader rejects leaves the empty network, as a file does.
    if (loadNetworkText(text, length) != 0) loadNetworkText(nullptr, 0);
    qvFree(text);
}

void QssAppWembricDialog_Fxm::onSave(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->askSaveName();
}
void QssAppWembricDialog_Fxm::onOpen(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->showFileList();
}
void QssAppWembricDialog_Fxm::onExport(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->exportToClipboard();
}
void QssAppWembricDialog_Fxm::onImport(QvGadget*, void* self, int, int) {
    static_cast<QssAppWembricDialog_Fxm*>(self)->importFromClipboard();
}

// ---------------------------------------------------------------- the overwrite question

IQvAlertResult_FxmSave::IQvAlertResult_FxmSave(const WembricOwnerLink<QssAppWembricDialog_Fxm>& e, const char* p,
                                               const char* n)
    : editor(e.weak()), path(p ? p : ""), name(n ? n : "") {}

void IQvAlertResult_FxmSave::alertResult(int, bool confirmed) {
    QssAppWembricDialog_Fxm* owner = editor.get();
    if (confirmed && owner && !owner->isClosing()) owner->saveNetwork(path.c_str(), name.c_str());
    delete this;
}
