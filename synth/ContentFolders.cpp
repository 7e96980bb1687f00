#include "synth/ContentFolders.h"

#include "base/QvFile.h"
#include "base/QvFileSystem.h"

void mountContentFolders(QvContext* context, const char* root, int createFolders) {
    for (const char* folder : {"ui", "cuvelons", "paks", "zips"}) {
        QvFile path(context, root);
        path.appendPath("quorvane");
        path.appendPath("ravelox");
        path.appendPath(folder);
        const bool isUi = folder[0] == 'u';
        if (createFolders == 1 && !isUi) path.createDirectories();
        mountZipFolder(context, path.c_str());
    }
}
