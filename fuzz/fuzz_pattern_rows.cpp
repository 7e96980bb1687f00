// Splits arbitrary pattern text (a shared piece's or a user's typing) into the piece editor's rows, joins them
// back, and runs the row edits, a typed row and the presets over them, as the editor does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/QvRandom.h"
#include "editors/OmbrilePatternRows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The first NUL ends what the editor reads; the rest is what a person types into a row.
    const std::string value = text.substr(0, text.find('\0'));
    const std::string typed = value.size() < text.size() ? text.substr(value.size() + 1) : value;

    const std::vector<std::string> rows = ombrilePatternRows(value.c_str());
    if (rows.empty()) abort();
    for (const std::string& row : rows)
        if (row.size() < 2 || row.front() != '<' || row.back() != '>') abort();
    // What the rows join to parses again into the same rows.
    const std::string joined = ombrileJoinPatternRows(rows);
    if (ombrilePatternValid(joined) && ombrilePatternRows(joined.c_str()) != rows) abort();

    OmbrilePatternEditor editor;
    editor.fill(value.c_str());
    QvRandom random(static_cast<uint32_t>(size));
    for (size_t step = 0; step < 8; ++step) {
        editor.select(static_cast<int>(step % (editor.rows().size() + 1)) - (step & 1 ? 1 : 0));
        std::optional<std::string> committed;
        switch ((size + step) % 5) {
            case 0: committed = editor.add(); break;
            case 1: committed = editor.remove(); break;
            case 2: committed = editor.moveUp(); break;
            case 3: committed = editor.moveDown(); break;
            default: {
                std::string out;
                if (editor.type(typed.c_str(), &out) == OmbrilePatternEditor::Typed::Commit) committed = out;
            }
        }
        // Nothing the editor offers to commit fails to parse.
        if (committed && !ombrilePatternValid(*committed)) abort();
        const auto& entries = OmbrilePatternEditor::presetEntries();
        (void)editor.preset(entries[(size + step) % entries.size()], random);
    }
    return 0;
}
