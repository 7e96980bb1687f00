#pragma once
// The key and internal event codes that widgets receive through handleEvent. Keys of the keyboard arrive as
// codes of one block; the soft keys are the ids that dialogs hand the host; a typed character is one code
// with its code point as the event's data.

#include <cstdint>

enum QvKeyCode : uint32_t {
    QV_KEY_CHARACTER = 0x7FFF8300,  // data: the Unicode code point typed
    QV_KEY_LEFT = 0x7FFF8301,
    QV_KEY_RIGHT = 0x7FFF8302,
    QV_KEY_UP = 0x7FFF8303,
    QV_KEY_DOWN = 0x7FFF8304,
    QV_KEY_ENTER = 0x7FFF8305,
    QV_KEY_TAB = 0x7FFF8306,        // data: QV_KEY_MOD_SHIFT for a backward step
    QV_KEY_BACKSPACE = 0x7FFF8307,
    QV_KEY_DELETE = 0x7FFF8308,
    QV_KEY_HOME = 0x7FFF8309,
    QV_KEY_END = 0x7FFF830A,
    QV_KEY_PAGE_UP = 0x7FFF830B,
    QV_KEY_PAGE_DOWN = 0x7FFF830C,

    QV_KEY_ESCAPE = 0x7FFF831C,
    QV_KEY_SOFT_OK = 0x7FFF831D,      // first soft key: OK or Done
    QV_KEY_SOFT_CANCEL = 0x7FFF831E,  // second soft key: Cancel or Back

    // Internal: the host surface releases the target when it arrives.
    QV_EVENT_RELEASE = 0x7FFF8323,
    // Internal timers that gadgets post to themselves: the long press of a held button, the caret's blink.
    QV_EVENT_LONG_PRESS = 0x7FFF8324,
    QV_EVENT_CARET_BLINK = 0x7FFF8325,
};

// Modifier bits in the data word of the non-character keys.
enum QvKeyModifier : uint32_t {
    QV_KEY_MOD_SHIFT = 1,
    QV_KEY_MOD_CTRL = 2,
    QV_KEY_MOD_ALT = 4,
};
