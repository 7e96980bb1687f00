#pragma once
// A widget that writes what reaches it into a journal shared by the widgets of a test.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/QvPlatform.h"
#include "ui/QvWidget.h"

namespace uitest {

struct Journal {
    std::vector<std::string> lines;
    void add(const std::string& s) { lines.push_back(s); }
    std::string take() {
        std::string all;
        for (const std::string& l : lines) all += (all.empty() ? "" : " | ") + l;
        lines.clear();
        return all;
    }
};

class Probe : public QvWidget {
public:
    Probe(QvHostSurface* surface, Journal& journal, const char* name, bool mouse = true, bool acceptDown = true)
        : QvWidget(surface), journal(journal), name(name), acceptDown(acceptDown) {
        attach();
        setTakesMouse(mouse);
    }
    ~Probe() override { journal.add(name + " deleted"); }

    bool mouseDown(const QvMouseEvent& e) override {
        log("down", e);
        return acceptDown;
    }
    void mouseUp(const QvMouseEvent& e) override { log("up", e); }
    void mouseDrag(const QvMouseEvent& e) override { log("drag", e); }
    bool handleEvent(QvKeyEvent* e) override {
        char text[96];
        snprintf(text, sizeof text, "%s key %08X/%ld @%u", name.c_str(), static_cast<unsigned>(e->code),
                 static_cast<long>(e->data), static_cast<unsigned>(qvGetTimeMs()));
        journal.add(text);
        if (onEvent) onEvent(this, e);
        return consumeKeys;
    }

    Journal& journal;
    std::string name;
    bool acceptDown;
    bool consumeKeys = true;
    std::function<void(Probe*, QvKeyEvent*)> onEvent;

private:
    void log(const char* what, const QvMouseEvent& e) {
        journal.add(name + " " + what + " " + std::to_string(e.x) + "," + std::to_string(e.y));
    }
};

}  // namespace uitest
