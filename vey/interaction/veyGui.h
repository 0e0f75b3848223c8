#pragma once
// The engine's 2D user interface: buttons, edit boxes, labels, images, check boxes, radio
// buttons and sliders over the scene, a skinned mouse cursor, one font and one triangle
// batch. A widget is addressed by its index in the list of its kind, valid until RemoveAll.
// Buttons report clicks to the current scene through veyScene::OnGuiEvent.
#include "platform/d3d9/d3d9.h"
#include "vey/interaction/veyButton.h"
#include "vey/interaction/veyCheckBox.h"
#include "vey/interaction/veyCursor.h"
#include "vey/interaction/veyEditBox.h"
#include "vey/interaction/veyImage.h"
#include "vey/interaction/veyLabel.h"
#include "vey/interaction/veyRadioButton.h"
#include "vey/interaction/veySlider.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace VEY {

class veyEngine;
class veyFont;
class veyTriangleBatch;

class veyGui {
public:
    veyGui();
    ~veyGui();
    veyGui(const veyGui&) = delete;
    veyGui& operator=(const veyGui&) = delete;

    HRESULT Initialize(veyEngine* engine, float scaleValue, float cursorWidth, float cursorHeight, int skinTexture);
    void Shutdown();
    void RemoveAll();
    void HideAll();
    HRESULT InvalidateDeviceObjects();
    HRESULT RestoreDeviceObjects();

    // Either file may be null, leaving that sound at -1.
    void SetSounds(const char* hoverSoundFile, const char* clickSoundFile);
    void ClearSounds();
    void SetSoundsEnabled(bool on) { soundsOn = on; }
    void SetEnabled(bool on) { enabled = on; }
    bool IsEnabled() const { return enabled; }
    void SetScaleValue(float value) { scaleValue = value; }
    float GetScaleValue() const { return scaleValue; }
    int GetFocusedEditBox() const { return focusedEditBox; }
    void SetFocusedEditBox(int index) { focusedEditBox = index; }
    int GetHoveredButton() const { return hoveredButton; }
    int GetHoverSound() const { return hoverSound; }
    int GetClickSound() const { return clickSound; }
    veyCursor* GetCursor() const { return cursor.get(); }
    veyFont* GetFont() const { return font.get(); }
    int GetSkinTexture() const { return skinTexture; }
    int GetCheckedRadioButton(DWORD group) const;
    void SelectRadioButton(DWORD group, int index);

    // Each returns the new widget's index among those of its kind.
    int AddButton(float x, float y, float width, float height, DWORD controlId, int normalTexture,
                  int hoverTexture);
    int AddEditBox(float x, float y, DWORD maxLength, const char* label);
    int AddLabel(float x, float y, D3DCOLOR color, const char* text);
    int AddImage(float x, float y, float width, float height, int texture, D3DCOLOR color);
    int AddCheckBox(float x, float y, float width, float height, const char* label);
    int AddRadioButton(float x, float y, float width, float height, const char* label, DWORD group);
    int AddSlider(float x, float y, float width, float minimum, float maximum, DWORD steps);

    // The index must be one the matching Add returned since the last RemoveAll.
    veyButton* GetButton(int index) const { return buttons.at((size_t)index).get(); }
    veyEditBox* GetEditBox(int index) const { return editBoxes.at((size_t)index).get(); }
    veyLabel* GetLabel(int index) const { return labels.at((size_t)index).get(); }
    veyImage* GetImage(int index) const { return images.at((size_t)index).get(); }
    veyCheckBox* GetCheckBox(int index) const { return checkBoxes.at((size_t)index).get(); }
    veyRadioButton* GetRadioButton(int index) const { return radioButtons.at((size_t)index).get(); }
    veySlider* GetSlider(int index) const { return sliders.at((size_t)index).get(); }
    size_t GetButtonCount() const { return buttons.size(); }
    size_t GetEditBoxCount() const { return editBoxes.size(); }
    size_t GetLabelCount() const { return labels.size(); }
    size_t GetImageCount() const { return images.size(); }
    size_t GetCheckBoxCount() const { return checkBoxes.size(); }
    size_t GetRadioButtonCount() const { return radioButtons.size(); }
    size_t GetSliderCount() const { return sliders.size(); }

    // Mouse and keyboard. The first mouse button comes from the input poll: true when a
    // widget takes the press or the release.
    bool OnMouseDown();
    bool OnMouseUp();
    void OnClick(float x, float y);
    void UpdateHover();
    void OnKey(DWORD code, bool isCharacter);
    void InsertChar(DWORD character);
    void PasteText(const std::string& text);

    HRESULT Render();

    // The millisecond clock of the check boxes' debounce (GetTickCount unless replaced).
    void SetTickSource(std::function<DWORD()> source) { tickSource = std::move(source); }

private:
    DWORD Tick() const;
    void PlaySound(int sound);
    void ReleaseClick(float x, float y, bool full);
    // Every radio button of the group unchecked (state and flag written), then `chosen` checked.
    void CheckInGroup(DWORD group, veyRadioButton* chosen);

    veyEngine* engine = nullptr;
    std::unique_ptr<veyFont> font;
    std::unique_ptr<veyTriangleBatch> batch;
    std::unique_ptr<veyCursor> cursor;
    std::deque<std::unique_ptr<veyButton>> buttons;
    std::deque<std::unique_ptr<veyEditBox>> editBoxes;
    std::deque<std::unique_ptr<veyLabel>> labels;
    std::deque<std::unique_ptr<veyImage>> images;
    std::deque<std::unique_ptr<veyCheckBox>> checkBoxes;
    std::deque<std::unique_ptr<veyRadioButton>> radioButtons;
    std::deque<std::unique_ptr<veySlider>> sliders;
    int focusedEditBox = -1;
    int hoveredButton = -1;
    int hoverSound = -1;
    int clickSound = -1;
    bool enabled = false;
    bool soundsOn = true;
    float scaleValue = 0.0f;
    int skinTexture = -1;
    std::function<DWORD()> tickSource;
};

} // namespace VEY
