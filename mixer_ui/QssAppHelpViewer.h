#pragma once
// The program's help: texts of the application's catalogue in a small line mark-up, laid into the rows of a
// list with word wrap and drawn row by row with links, bold lines, rules and substitutions. A line starts with
//   <a href="help:topic#line">text   a link to another topic (and a line in it)
//   <a href="find:line">text         a link to a line of the same text
//   <a href="address">text           a web link ("http://" in front unless it is http: or file:)
//   <b>text                          bold
//   <hr>                             a rule
//   <cond v="tag;tag"> ... </cond>   lines shown only when a tag is the platform's, the topic's or the device's
// The first '&' of a drawn row may start &v; (the version text), &n;, &p; or &s; (the surface size).
// Rows are owned copies; a wrapped row is cut at kRowBytes on a whole character. Message thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/QvColour.h"
#include "ui/QvGraphics.h"

class ListList;
class QvFont;
class QvGadget_List;
class StringResource;

struct QssAppHelpViewerSetup {
    StringResource* catalogue = nullptr;
    ListList* list = nullptr;  // its rows are the viewer's
    std::string topicKeyFormat = "rv_help_%s";
    std::string platformTags;  // ';'-separated
    QvFont* normalFont = nullptr;
    QvFont* boldFont = nullptr;
    QvColour textColour = 0, backgroundColour = 0, helpLinkColour = 0, webLinkColour = 0, selectionColour = 0,
             ruleColour = 0;
    std::string version;  // formatted into "%s, Linux, %d-bit"
    int barWidth = 0, textIndent = 0;
    int rowWidth = 0;  // the list's row width, from which the wrap width follows
    std::string nameText, pText;
    int surfaceWidth = 0, surfaceHeight = 0;  // &s;
    QvGadget_List* gadget = nullptr;          // rule rows get their height here (may be null)
};

class QssAppHelpViewer {
public:
    static constexpr int kRowBytes = 199;
    static constexpr int kTargetBytes = 254;
    static constexpr int kRuleHeight = 3;

    explicit QssAppHelpViewer(const QssAppHelpViewerSetup& setup);
    virtual ~QssAppHelpViewer() = default;

    // Mode 0: the topic may end in '#' and the text of a line to select. 0.
    int requestTopic(const char* topic, const char* tags, int mode);
    void setDeviceTags(const char* tags) { deviceTags = tags ? tags : ""; }
    // The pending request shown (its result), or 0 when none is pending.
    int showPendingTopic();
    bool hasPendingTopic() const { return pending; }
    // 0, or -1 when the catalogue has no text for the topic (the list keeps what it showed).
    int showTopic(const char* topic, const char* tags, int mode);
    // Follows the link of the selected row. 0.
    int activateSelectedRow();
    // Draws one row of the list.
    void paintRow(QvGraphicsContext* g, const QvRect& box, bool selected, const char* text);

    // What a row shows: its visible text (substituted), the length of its mark-up prefix and its font.
    struct Measured {
        std::string visible;
        int markupLength = 0;
        QvFont* font = nullptr;
    };
    Measured measureRow(const char* row) const;
    // The row's text after the first '&' substitution.
    std::string substitute(const std::string& text) const;

    void setNormalFont(QvFont* font) { setup.normalFont = font; }
    void setBoldFont(QvFont* font) { setup.boldFont = font; }
    // A new row width with the bar width and text indent at the list's new scale: the wrap width follows,
    // and the topic shown is laid out again at it.
    void setRowWidth(int width, int barWidth, int textIndent);
    int barWidth() const { return setup.barWidth; }
    int textIndent() const { return setup.textIndent; }
    QvFont* normalFont() const { return setup.normalFont; }
    const std::string& versionText() const { return version; }
    const std::string& platformTags() const { return setup.platformTags; }
    const std::string& currentTopic() const { return topic; }
    int wrapWidth() const { return wrap; }
    void setSurfaceSize(int w, int h) { setup.surfaceWidth = w, setup.surfaceHeight = h; }
    // The rows of the topic shown, in order.
    const std::vector<std::string>& rows() const { return lines; }

private:
    void loadText(const char* text, const std::string& select);
    void lineRule(const std::string& line);
    void addRow(std::string row);
    bool tagMet(const std::string& tags) const;

    QssAppHelpViewerSetup setup;
    std::string version;
    int wrap = 0;
    std::string topic;
    std::string topicTags, deviceTags;
    bool pending = false, hasPendingTags = false;
    std::string pendingTopic, pendingTags;
    int pendingMode = 0;
    bool inCondition = false, conditionMet = false;
    std::vector<std::string> lines;
};
