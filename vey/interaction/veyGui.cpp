/*
 * Keeps the GUI's widgets in one list per kind and passes mouse, keyboard and drawing calls on to
 * them. Initialize must come before widgets are added, because they are handed the engine, the
 * shared triangle batch and the font. A mouse release looks for the first widget under the cursor
 * and acts on it; if that is an edit box, its index becomes the focus, which later directs typing
 * and tells Render where to show a caret. Render also moves the cursor and updates the hover
 * state, so input and drawing share one cursor position.
 */
#include "vey/interaction/veyGui.h"

#include "platform/win32/winTime.h"
#include "vey/core/veyEngine.h"
#include "vey/core/veyScene.h"
#include "vey/graphics/veyFont.h"
#include "vey/graphics/veyTriangleBatch.h"

namespace VEY {

namespace {

const int kGuiSoundPriority = 2;

// The returned index is the widget's handle. The lists here are only appended to or cleared as a
// whole, so an index holds until RemoveAll, after which numbering starts at 0 again.
template <class List>
int Append(List& list, typename List::value_type widget)
{
    list.push_back(std::move(widget));
    return (int)list.size() - 1;
}

} // namespace

veyGui::veyGui() = default;

veyGui::~veyGui()
{
    Shutdown();
}

// The batch has to exist before the cursor, which keeps a plain pointer to it.
HRESULT veyGui::Initialize(veyEngine* owner, float scale, float cursorWidth, float cursorHeight, int skin)
{
    engine = owner;
    scaleValue = scale;
    skinTexture = skin;
    font = std::make_unique<veyFont>(engine);
    font->Create("Verdana", 20, false, false, false);
    batch = std::make_unique<veyTriangleBatch>(engine, 2, D3DPT_TRIANGLELIST);
    batch->RestoreDeviceObjects();
    batch->SetTexture(skinTexture);
    cursor = std::make_unique<veyCursor>(engine, batch.get(), cursorWidth, cursorHeight);
    enabled = true;
    return S_OK;
}

// Widgets and cursor go first because they may hold plain pointers to the batch and the font. The
// null checks let the destructor run this again after an explicit call.
void veyGui::Shutdown()
{
    RemoveAll();
    cursor.reset();
    if (batch) {
        batch->Release();
        batch.reset();
    }
    if (font) {
        font->Release();
        font.reset();
    }
}

void veyGui::RemoveAll()
{
    buttons.clear();
    editBoxes.clear();
    labels.clear();
    images.clear();
    checkBoxes.clear();
    radioButtons.clear();
    sliders.clear();
    // Both indices are reset with the lists; a stale one could otherwise match an unrelated widget
    // added later at the same place.
    focusedEditBox = -1;
    hoveredButton = -1;
}

// The focus index is left alone. OnKey ignores keys while the focused box is hidden, so typing
// resumes once the box is shown again.
void veyGui::HideAll()
{
    for (auto& w : buttons)
        w->SetHidden(true);
    for (auto& w : editBoxes)
        w->SetHidden(true);
    for (auto& w : labels)
        w->SetHidden(true);
    for (auto& w : images)
        w->SetHidden(true);
    for (auto& w : checkBoxes)
        w->SetHidden(true);
    for (auto& w : radioButtons)
        w->SetHidden(true);
    for (auto& w : sliders)
        w->SetHidden(true);
}

HRESULT veyGui::InvalidateDeviceObjects()
{
    if (batch)
        batch->InvalidateDeviceObjects();
    if (font)
        font->InvalidateDeviceObjects();
    return S_OK;
}

HRESULT veyGui::RestoreDeviceObjects()
{
    HRESULT result = S_OK;
    if (batch)
        result = batch->RestoreDeviceObjects();
    // The font comes before the edit boxes, which measure their label and line height with it
    // again. Labels need no step of their own here, as Render hands them the font. Only the
    // batch's result is returned.
    if (font)
        font->RestoreDeviceObjects();
    for (auto& w : buttons)
        w->RestoreDeviceObjects();
    for (auto& w : editBoxes)
        w->RestoreDeviceObjects();
    for (auto& w : images)
        w->RestoreDeviceObjects();
    for (auto& w : checkBoxes)
        w->RestoreDeviceObjects();
    for (auto& w : radioButtons)
        w->RestoreDeviceObjects();
    for (auto& w : sliders)
        w->RestoreDeviceObjects();
    if (cursor)
        cursor->RestoreDeviceObjects();
    return result;
}

// A null file name leaves that sound as it was; an index of -1 means no sound, and PlaySound skips
// it.
void veyGui::SetSounds(const char* hoverSoundFile, const char* clickSoundFile)
{
    if (!engine)
        return;
    if (hoverSoundFile)
        hoverSound = engine->GetSound().AddSound(hoverSoundFile, false, kGuiSoundPriority);
    if (clickSoundFile)
        clickSound = engine->GetSound().AddSound(clickSoundFile, false, kGuiSoundPriority);
}

void veyGui::ClearSounds()
{
    hoverSound = -1;
    clickSound = -1;
}

// The result counts radio buttons of all groups, so it is the same number AddRadioButton returned,
// not a position within the group. It is -1 when none in the group is checked.
int veyGui::GetCheckedRadioButton(DWORD group) const
{
    for (size_t i = 0; i < radioButtons.size(); ++i)
        if (radioButtons[i]->GetGroup() == group && radioButtons[i]->IsChecked())
            return (int)i;
    return -1;
}

// The whole group is cleared before the chosen button is checked, which leaves at most one
// checked. A null choice leaves the group with none.
void veyGui::CheckInGroup(DWORD group, veyRadioButton* chosen)
{
    for (auto& radio : radioButtons) {
        if (radio->GetGroup() != group)
            continue;
        radio->WriteState(false);
        radio->Uncheck();
    }
    if (chosen) {
        chosen->WriteState(true);
        chosen->Check();
    }
}

void veyGui::SelectRadioButton(DWORD group, int index)
{
    veyRadioButton* chosen = nullptr;
    // An index that is out of range or belongs to another group clears the selection. With buttons
    // 0 and 1 in group 1 and button 2 in group 2, SelectRadioButton(1, 2) unchecks 0 and 1 and
    // leaves 2 as it was.
    if (index >= 0 && (size_t)index < radioButtons.size() && radioButtons[(size_t)index]->GetGroup() == group)
        chosen = radioButtons[(size_t)index].get();
    CheckInGroup(group, chosen);
}

int veyGui::AddButton(float x, float y, float width, float height, DWORD controlId, int normalTexture,
                      int hoverTexture)
{
    return Append(buttons, std::make_unique<veyButton>(engine, batch.get(), x, y, width, height, controlId,
                                                       normalTexture, hoverTexture));
}

int veyGui::AddEditBox(float x, float y, DWORD maxLength, const char* label)
{
    return Append(editBoxes, std::make_unique<veyEditBox>(engine, batch.get(), font.get(), x, y, maxLength, label));
}

int veyGui::AddLabel(float x, float y, D3DCOLOR color, const char* text)
{
    return Append(labels, std::make_unique<veyLabel>(engine, x, y, color, text));
}

int veyGui::AddImage(float x, float y, float width, float height, int texture, D3DCOLOR color)
{
    return Append(images, std::make_unique<veyImage>(engine, batch.get(), x, y, width, height, texture, color));
}

int veyGui::AddCheckBox(float x, float y, float width, float height, const char* label)
{
    return Append(checkBoxes, std::make_unique<veyCheckBox>(engine, batch.get(), x, y, width, height, label, Tick()));
}

int veyGui::AddRadioButton(float x, float y, float width, float height, const char* label, DWORD group)
{
    return Append(radioButtons,
                  std::make_unique<veyRadioButton>(engine, batch.get(), x, y, width, height, label, group, Tick()));
}

int veyGui::AddSlider(float x, float y, float width, float minimum, float maximum, DWORD steps)
{
    return Append(sliders, std::make_unique<veySlider>(engine, batch.get(), x, y, width, minimum, maximum, steps));
}

// Check box debouncing reads its time here, so a tick source that replaces GetTickCount has to
// count milliseconds too.
DWORD veyGui::Tick() const
{
    return tickSource ? tickSource() : GetTickCount();
}

void veyGui::PlaySound(int sound)
{
    if (sound != -1 && soundsOn && engine)
        engine->GetSound().Play(sound, false);
}

// Only reports whether the cursor is over a widget that takes clicks; the action waits for
// OnMouseUp. One side effect remains: a hit on an edit box moves its caret to the end, though it
// does not give it the focus.
bool veyGui::OnMouseDown()
{
    if (!enabled || !cursor)
        return false;
    const float x = cursor->GetX();
    const float y = cursor->GetY();
    for (auto& w : buttons)
        if (w->HitTest(x, y))
            return true;
    for (auto& w : editBoxes)
        if (w->HitTest(x, y))
            return true;
    for (auto& w : checkBoxes)
        if (w->HitTest(x, y))
            return true;
    for (auto& w : radioButtons)
        if (w->HitTest(x, y))
            return true;
    for (auto& w : sliders)
        if (w->HitTest(x, y))
            return true;
    return false;
}

bool veyGui::OnMouseUp()
{
    if (!enabled || !cursor)
        return false;
    // Cleared before the search, so a release anywhere but on an edit box takes the focus away.
    focusedEditBox = -1;
    const float x = cursor->GetX();
    const float y = cursor->GetY();

    // Buttons are tested in the order they were added. Render draws them in reverse, so where two
    // overlap the one on top gets the click.
    for (auto& button : buttons) {
        if (!button->HitTest(x, y))
            continue;
        PlaySound(clickSound);
        veyScene* scene = engine ? engine->GetScene() : nullptr;
        if (!button->IsHidden() && scene)
            scene->OnGuiEvent((int)button->GetId());
        // The return must follow the event directly: a scene handler that adds or removes buttons
        // would invalidate this loop.
        return true;
    }
    for (size_t i = 0; i < editBoxes.size(); ++i) {
        if (editBoxes[i]->HitTest(x, y)) {
            focusedEditBox = (int)i;
            return true;
        }
    }
    for (auto& box : checkBoxes) {
        if (!box->HitTest(x, y))
            continue;
        // The stored time is the earliest tick at which the box may toggle again. If it lies past
        // the wrap at 100 and now is 0xFFFFFFF0, the signed difference is -116 and the click is
        // ignored; at tick 100 it is 0 and the box toggles.
        const DWORD now = Tick();
        // Signed, so the tick count's wrap does not lock the box for 49 days.
        if (!box->IsHidden() && (int)(now - box->GetDebounceTime()) >= 0) {
            box->SetDebounceTime(now + veyCheckBox::DebounceMs);
            if (box->IsChecked())
                box->Uncheck();
            else
                box->Check();
        }
        // A click that comes too early is still taken, so it does not fall through to a widget
        // beneath.
        return true;
    }
    for (auto& radio : radioButtons) {
        if (radio->HitTest(x, y)) {
            CheckInGroup(radio->GetGroup(), radio.get());
            return true;
        }
    }
    for (auto& slider : sliders) {
        if (slider->HitTest(x, y)) {
            slider->SetFromPoint(x, y);
            return true;
        }
    }
    return false;
}

// Works like a mouse release at a given point instead of the cursor's position. It plays no sound,
// does not depend on the enabled flag and does not report whether anything was hit.
void veyGui::OnClick(float x, float y)
{
    focusedEditBox = -1;
    for (auto& button : buttons) {
        if (!button->HitTest(x, y))
            continue;
        veyScene* scene = engine ? engine->GetScene() : nullptr;
        if (scene)
            scene->OnGuiEvent((int)button->GetId());
        return;
    }
    for (size_t i = 0; i < editBoxes.size(); ++i) {
        if (editBoxes[i]->HitTest(x, y)) {
            focusedEditBox = (int)i;
            return;
        }
    }
    for (auto& box : checkBoxes) {
        if (!box->HitTest(x, y))
            continue;
        const DWORD now = Tick();
        // Uses the same stored time as OnMouseUp, so a click delivered through both paths toggles
        // the box only once within the debounce time.
        if ((int)(now - box->GetDebounceTime()) >= 0) {
            box->SetDebounceTime(now + veyCheckBox::DebounceMs);
            if (box->IsChecked())
                box->Uncheck();
            else
                box->Check();
        }
        return;
    }
    for (auto& slider : sliders) {
        if (slider->HitTest(x, y)) {
            slider->SetFromPoint(x, y);
            return;
        }
    }
}

void veyGui::UpdateHover()
{
    if (!cursor)
        return;
    const float x = cursor->GetX();
    const float y = cursor->GetY();
    for (size_t i = 0; i < buttons.size(); ++i) {
        veyButton& button = *buttons[i];
        if (button.HitTest(x, y)) {
            // The stored index makes the sound play on entry only. Entering button 2 plays it and
            // stores 2, and later frames find 2 and stay silent. While sounds are off nothing is
            // stored, so switching them on over a button plays the sound then.
            if (hoveredButton != (int)i && hoverSound != -1 && soundsOn) {
                PlaySound(hoverSound);
                hoveredButton = (int)i;
            }
            button.SetHovered(true);
        } else {
            button.SetHovered(false);
            // Only the button that owns the index may clear it. When the cursor jumps from button
            // 2 to button 0, the index is already 0 by the time button 2 is visited and must stay
            // so.
            if (hoveredButton == (int)i)
                hoveredButton = -1;
        }
    }
}

void veyGui::OnKey(DWORD code, bool isCharacter)
{
    if (focusedEditBox < 0 || (size_t)focusedEditBox >= editBoxes.size())
        return;
    veyEditBox& box = *editBoxes[(size_t)focusedEditBox];
    if (box.IsHidden())
        return;
    box.OnKey(code, isCharacter);
}

void veyGui::InsertChar(DWORD character)
{
    if (focusedEditBox < 0 || (size_t)focusedEditBox >= editBoxes.size())
        return;
    editBoxes[(size_t)focusedEditBox]->InsertChar(character);
}

// Replaces the focused box's whole text, cut to its maximum length, rather than inserting at the
// caret.
void veyGui::PasteText(const std::string& text)
{
    if (focusedEditBox < 0 || (size_t)focusedEditBox >= editBoxes.size())
        return;
    editBoxes[(size_t)focusedEditBox]->SetText(text);
}

// Call this once per input poll, because the cursor adds the poll's mouse motion each time it is
// updated. A disabled GUI still draws its widgets but neither moves nor draws the cursor.
HRESULT veyGui::Render()
{
    if (!engine || !batch)
        return S_OK;
    veyCamera& camera = engine->GetCamera();
    camera.ResetWorldMatrix();
    if (enabled && cursor)
        cursor->Update();
    // Runs after the cursor has moved, so the highlight drawn below matches the position the
    // cursor is drawn at.
    UpdateHover();
    engine->SetFVF(veyVertex::FVF);
    engine->SetCullMode(D3DCULL_NONE);

    for (auto& image : images)
        image->Render();
    camera.ResetWorldMatrix();
    // The first-added button is drawn last, on top.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it)
        (*it)->Render();
    for (auto& label : labels)
        label->Render(font.get());
    // The texture is state of the shared batch. Edit boxes are drawn with -1 set, and the skin has
    // to be put back before the check boxes and the widgets after them.
    batch->SetTexture(-1);
    for (size_t i = 0; i < editBoxes.size(); ++i)
        editBoxes[i]->Render((int)i == focusedEditBox);
    batch->SetTexture(skinTexture);
    for (auto& box : checkBoxes)
        box->Render(font.get());
    for (auto& radio : radioButtons)
        radio->Render(font.get());
    for (auto& slider : sliders)
        slider->Render();
    // Drawn last to lie over the widgets. The cursor sets no texture itself and relies on the skin
    // still being set on the batch.
    if (enabled && cursor)
        cursor->Render();
    return S_OK;
}

} // namespace VEY
