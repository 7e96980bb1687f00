#pragma once
// The makers of the controller, effect and tone generator editors that the factory's key table names by
// class: the envelope and LFO controllers, delay, compressor, overdrive, fast reverb, particle and
// wavetable generators.

class QssFxEditor;
class QvHostSurface;

using QssFxEditorMaker = QssFxEditor* (*)(QvHostSurface* surface);
// Null for a class that is none of them.
QssFxEditorMaker controllerEffectEditorMaker(const char* className);
