#pragma once
// Mounts the archives built into the program into the process-wide file system, once per sound-system
// context: the skin archive, then the others in their fixed order, ahead of any content archive.

class QvContext;

// Mounts the skin archive unless the context's sound-system context has done so.
void registerSkinArchive(QvContext* context);
// Mounts the other built-in archives in order unless done before: the core data and the first two packs,
// then the rest. A broken or absent archive is passed over. builtinContentRegistered is set after the last
// one, and only when a pack beyond the first two mounted.
void registerBuiltinArchives(QvContext* context);
bool builtinArchivesRegistered(QvContext* context);
