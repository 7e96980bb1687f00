#pragma once
// The tab-separated piece details text: object lines, instance lines and parameter lines with their values.

class Ombrile_File;

// 0 after reading (also for an empty text), -1 when the text holds no "File".
int readPieceDetailsText(Ombrile_File* document, const char* text, int length);
