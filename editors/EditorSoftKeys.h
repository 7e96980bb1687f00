#pragma once
// The two answers every editor of the synthesis layer gives, from the host's soft keys or the keyboard.

struct QvKeyEvent;
class QvWidget;

enum class EditorAnswer { None, Ok, Cancel };

// OK from the first soft key; Cancel from the second or Escape; None for any other event (or none).
EditorAnswer editorAnswerOf(const QvKeyEvent* event);
// Hands the host the "OK" and "Cancel" soft keys through the widget's sound-system context, when it has a
// host menu.
void setEditorSoftKeys(const QvWidget* widget);
