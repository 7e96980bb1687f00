#pragma once
// The lint of the dialog layouts the program ships, for any test folder: a row names a layout (a folder of the
// built-in archives' sources, below "quorvane/gadgets/" unless the row names another path: gui.xml in
// ravelox_ui_core_zip, its catalogue in ravelox_ui_text_zip), the gadgets the code finds in it with their item types, which of them the dialog's
// handler table binds, and how the dialog opens by its own build. The files are checked without a display;
// the handler tables on a dialog the build made.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ui/QvDialog.h"
#include "ui/QvGadget.h"
#include "ui/StringResource.h"

namespace uitest {

struct LayoutGadget {
    const char* name;
    const char* type;     // the layout item type the code needs
    bool handled = false;  // bound by the dialog's handler table
};

struct LayoutCase {
    const char* folder;
    std::vector<LayoutGadget> gadgets;
    // Opens the dialog through its own build in the parent; null when the row has no handler table to check.
    QvDialog* (*open)(QvWidget* parent) = nullptr;
    // The path of the folder in the archives, ending in "/".
    const char* path = "quorvane/gadgets/";
};

inline std::string readLintFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The layout parses, its root is a dialog with its catalogue beside it, no attribute leaves its folder, every
// numeric item text is in the catalogue, each catalogue key stands once, and the gadgets of the row are there
// with their types.
inline void lintLayoutFiles(const std::string& resources, const LayoutCase& c) {
    SCOPED_TRACE(c.folder);
    const std::string folder = std::string(c.path) + c.folder;
    const std::string layout = readLintFile(resources + "/ravelox_ui_core_zip/" + folder + "/gui.xml");
    const std::string catalogueText = readLintFile(resources + "/ravelox_ui_text_zip/" + folder + "/messages.asm");
    TiXmlDocument doc;
    doc.Parse(layout.c_str());
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
    const TiXmlElement* root = doc.RootElement();
    ASSERT_STREQ(root->Value(), "dialog");
    EXPECT_STREQ(root->Attribute("cat"), "messages.asm");

    // Catalogue lines: a key and a quoted text, each key once.
    std::set<std::string> keys;
    std::istringstream lines(catalogueText);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == ';') continue;
        const size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos) << line;
        const std::string rest = line.substr(blank + 1);
        EXPECT_TRUE(rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') << line;
        EXPECT_TRUE(keys.insert(line.substr(0, blank)).second) << "duplicate: " << line;
    }
    StringResource catalogue;
    EXPECT_EQ(catalogue.loadText(catalogueText.data(), static_cast<int>(catalogueText.size())),
              static_cast<int>(keys.size()));

    auto isNumber = [](const char* t) {
        if (!t || !*t) return false;
        for (; *t; ++t)
            if (*t < '0' || *t > '9') return false;
        return true;
    };
    std::map<std::string, std::string> types;
    for (const TiXmlElement* item = root->FirstChildElement("item"); item; item = item->NextSiblingElement("item")) {
        for (const TiXmlAttribute* a = item->FirstAttribute(); a; a = a->Next())
            EXPECT_EQ(std::string(a->Value()).find(".."), std::string::npos) << a->Value();
        if (const char* name = item->Attribute("name")) types[name] = item->Attribute("type");
        const char* text = item->Attribute("text");
        if (isNumber(text)) EXPECT_TRUE(catalogue.contains(text)) << "text " << text;
    }
    for (const LayoutGadget& g : c.gadgets) {
        ASSERT_TRUE(types.count(g.name)) << g.name;
        EXPECT_EQ(types[g.name], g.type) << g.name;
    }
}

// The dialog as its build made it: the gadgets of the row marked handled have their handler, and no other
// gadget has one (a name of the handler table that the layout spells otherwise binds nothing).
inline void lintHandlers(const LayoutCase& c, const QvDialog* dialog) {
    SCOPED_TRACE(c.folder);
    ASSERT_NE(dialog, nullptr);
    std::set<std::string> wanted, bound;
    for (const LayoutGadget& g : c.gadgets)
        if (g.handled) wanted.insert(g.name);
    for (int i = 0; i < dialog->getGadgetCount(); ++i) {
        const QvGadget* g = dialog->getGadget(i);
        if (g && g->hasHandler()) bound.insert(g->getName());
    }
    EXPECT_EQ(bound, wanted);
}

}  // namespace uitest
