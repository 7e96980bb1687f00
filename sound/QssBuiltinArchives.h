#pragma once
// Mounts the archives built into the program into the process-wide file system, once per sound-system
// context: the skin archive, then the others in their fixed order, ahead of any content archive.

class QvContext;

// Mounts the skin archive unless the context's sound-system context has done so.
void registerSkinArchive(QvContext* context);
// Mounts the other built-in archives in order unless done before; the core data and the first content
// packs come first, and the sound-system context notes when they are in.
void registerBuiltinArchives(QvContext* context);
bool builtinArchivesRegistered(QvContext* context);
