/*
 * Reads and fills combo boxes and list boxes through window messages, and shows message boxes with
 * a fallback. AddComboItem ties a value to each text, and GetComboData gets it back from an index
 * such as GetComboSelection returns.
 */
#include "vey/veyConfig/ConfigControls.h"

#include <cstdarg>
#include <cstdio>

namespace VEY {

void AddComboItem(HWND combo, const char* text, LONG_PTR data)
{
    LRESULT index = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // CB_ERRSPACE is negative too, so it has to be tested before the general failure below.
    if (index == CB_ERRSPACE) {
        ShowToolBox(nullptr, "Out of space to set combo item.", "Error.", MB_OK | MB_ICONSTOP);
        return;
    }
    if (index < 0) {
        ShowToolBox(nullptr, "Failed to set the combo item.", "Oh Crap!", MB_OK | MB_ICONSTOP);
        return;
    }
    // A sorted combo box may insert the text anywhere, so the data goes to the index it returned,
    // not to the end.
    SendMessageA(combo, CB_SETITEMDATA, (WPARAM)index, (LPARAM)data);
}

void SetComboSelection(HWND combo, int index)
{
    // An index of -1 clears the selection.
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)index, 0);
}

int GetComboSelection(HWND combo)
{
    return (int)SendMessageA(combo, CB_GETCURSEL, 0, 0);
}

void ResetCombo(HWND combo)
{
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
}

LONG_PTR GetComboData(HWND combo, int index)
{
    if (index < 0 || index >= (int)SendMessageA(combo, CB_GETCOUNT, 0, 0))
        return -1;
    return (LONG_PTR)SendMessageA(combo, CB_GETITEMDATA, (WPARAM)index, 0);
}

std::string GetComboText(HWND combo, int index)
{
    LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)index, 0);
    if (length < 0)
        return std::string();
    // The reported length leaves out the terminator that CB_GETLBTEXT writes: "High" needs 5 bytes
    // and is trimmed back to 4.
    std::string text((size_t)length + 1, '\0');
    LRESULT copied = SendMessageA(combo, CB_GETLBTEXT, (WPARAM)index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(copied < 0 ? 0 : (size_t)copied);
    return text;
}

std::vector<std::string> GetComboTexts(HWND combo)
{
    std::vector<std::string> texts;
    int count = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
    // A failed count is -1, so the loop does not run and the result is empty.
    for (int i = 0; i < count; ++i)
        texts.push_back(GetComboText(combo, i));
    return texts;
}

void AddListLine(HWND list, const char* format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
}

int ShowToolBox(HWND owner, const char* text, const char* caption, UINT type)
{
    int answer = DialogMessageBoxA(owner, text, caption, type);
    // Button answers start at 1, so 0 means that no box was shown.
    if (answer == 0)
        answer = MessageBoxA(owner, text, caption, type);
    return answer;
}

} // namespace VEY
