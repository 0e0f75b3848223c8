/*
 * Gives one object ownership of a dialog window and its accelerator table, so that both go away
 * with it. Create comes before the other calls; until then the control methods find no window to
 * act on. PumpMessage handles one message per call, so the caller supplies the loop, while the
 * dialog procedure passed to Create reacts to the events.
 */
#pragma once
// One modeless dialog made from a template of the program's resources, with typed access
// to its controls. The wrapper keeps the handles and nothing else.
#include "platform/dialog/dialog.h"

#include <cstdarg>

namespace VEY {

class veyDialog {
public:
    veyDialog();
    ~veyDialog();
    // A copy would hold the same handles, and both destructors would try to destroy them.
    veyDialog(const veyDialog&) = delete;
    veyDialog& operator=(const veyDialog&) = delete;

    HWND Create(DLGPROC proc, HINSTANCE instance, WORD templateId, HWND parent, WORD acceleratorId);
    BOOL Show(int command);
    BOOL Destroy();
    bool IsOpen() const;
    bool IsVisible() const;
    HWND GetWindow() const { return window; }
    HINSTANCE GetInstance() const { return instance; }
    HACCEL GetAccelerators() const { return accelerators; }
    HMENU GetMenu() const;
    void SetText(const char* text);
    void CenterOnScreen();
    bool SetIcons(HWND target, WORD smallIconId, WORD bigIconId);
    int PumpMessage();

    HWND GetItem(int id) const;
    UINT GetItemText(int id, char* buffer, int size) const;
    void SetItemText(int id, const char* text);
    int GetItemInt(int id) const;
    UINT GetItemUInt(int id) const;
    void SetItemInt(int id, int value, bool isSigned);

    bool AddListItem(int id, LONG_PTR data, const char* format, ...);
    bool AddComboItem(int id, LONG_PTR data, const char* format, ...);
    // Pass -1 as the index to read the data of the selected entry.
    LRESULT GetListItemData(int id, int index) const;
    LRESULT GetComboItemData(int id, int index) const;
    int GetListSelection(int id) const;
    int GetComboSelection(int id) const;
    void SetListSelection(int id, int index);
    void SetComboSelection(int id, int index);
    int GetListCount(int id) const;
    int GetComboCount(int id) const;
    bool ClearList(int id);
    bool ClearCombo(int id);

    bool SetSliderRange(int id, int minimum, int maximum);
    bool SetSliderPos(int id, int position);
    int GetSliderPos(int id) const;
    bool SetSliderTicFrequency(int id, int frequency);

    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);

private:
    // The two helpers take LB_ or CB_ message numbers, which must belong to the kind of control
    // that id names.
    bool AddItem(int id, UINT addMessage, UINT setDataMessage, LONG_PTR data, const char* format, va_list args);
    LRESULT GetItemData(int id, int index, UINT getSelection, UINT getData) const;

    HWND window;
    HINSTANCE instance;
    HACCEL accelerators;
    // The last Show command cut to a byte; 0 after Create.
    BYTE shown;
};

} // namespace VEY
