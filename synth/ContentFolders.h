#pragma once
// The content folders below a root (the user's Documents folder at start-up): interface archives, cuvelons,
// packs and loose archives, whose zip archives are mounted into the virtual file system.

class QvContext;

// Mounts the archives of root/quorvane/ravelox/{ui,cuvelons,paks,zips}; with createFolders 1 the last three
// are made first when missing (the ui folder never is).
void mountContentFolders(QvContext* context, const char* root, int createFolders);
