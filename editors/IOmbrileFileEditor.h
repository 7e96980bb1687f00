#pragma once
// What the piece editor asks of its owner: loads into the cell (under the owner's lock), and the sound-system
// lock around every change the editor itself makes.

struct mm_cellinfo;

class IOmbrileFileEditor {
public:
    virtual ~IOmbrileFileEditor() = default;
    // The file (a path of the virtual file system) or, when file is empty, the bytes; true when the cell's
    // composition took them.
    virtual bool loadPiece(mm_cellinfo* cell, const char* file, const void* data, int length) = 0;
    virtual void lockSoundSystem() = 0;
    virtual void unlockSoundSystem() = 0;
};
