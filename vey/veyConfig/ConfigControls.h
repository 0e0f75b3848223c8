#pragma once
// The configuration tool's operations on its list controls, and its message boxes.
#include "platform/dialog/dialog.h"

#include <string>
#include <vector>

namespace VEY {

// Adds the text with its item data; a refused text is reported in a box and nothing is added.
void AddComboItem(HWND combo, const char* text, LONG_PTR data);
void SetComboSelection(HWND combo, int index);
// -1 when nothing is selected.
int GetComboSelection(HWND combo);
void ResetCombo(HWND combo);
// The item data of the entry; -1 for an index that names none (as -1, nothing selected).
LONG_PTR GetComboData(HWND combo, int index);
std::string GetComboText(HWND combo, int index);
std::vector<std::string> GetComboTexts(HWND combo);

// printf into at most 1023 characters, appended to the list box.
void AddListLine(HWND list, const char* format, ...) __attribute__((format(printf, 2, 3)));

// A box modal to the tool's dialog (or on its own when there is none); when no box can be
// shown the text goes to standard error and the default button answers.
int ShowToolBox(HWND owner, const char* text, const char* caption, UINT type);

} // namespace VEY
