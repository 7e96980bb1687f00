#pragma once
// A font without a toolkit: every byte is 10 pixels wide, the height is its size.
#include "ui/QvGuiAdaptor.h"

class LyricTestFont : public QvFont {
public:
    explicit LyricTestFont(int size = 20) : QvFont(nullptr, size) {}
    int measureText(const char* text, int nBytes = -1) const override {
        int n = 0;
        while (text[n] && (nBytes < 0 || n < nBytes)) ++n;
        return n * 10;
    }
};
