#pragma once
// The application's file opener, which the network dialogs save and read their files through: the owner decides
// where a dialog's path may lead, so a dialog never opens a file on its own say.

class QvDialog;
class QvStream;

class IWembricFxmOpen {
public:
    virtual ~IWembricFxmOpen() = default;
    // A stream on the file at path for the dialog: mode "rb" reads, "wb" writes (a C fopen mode). Null when
    // the path is refused or the file cannot be opened; the caller closes the stream.
    virtual QvStream* openFxmStream(QvDialog* dialog, const char* path, const char* mode) = 0;
};
