/*
 * Drives the GUI through the calls an input poll would make, then checks the control state, the
 * quads and the recorded draw calls that result. Each test gets its own engine on a recording
 * device. A click is a cursor position followed by a press and a release, and the ids of clicked
 * buttons arrive in the scene's event list. Time comes from a counter in the fixture, so
 * debouncing is tested without waiting. Screen y grows upwards, but anchors differ: a button
 * extends up from its y, while check boxes and sliders extend down from theirs.
 */
#include "vey/interaction/veyGui.h"

#include "platform/window/window.h"
#include "tests/interaction/veyGuiTestSupport.h"
#include "vey/graphics/veyFont.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::RecordingHookEngine;

namespace {

// A GUI on a screen of the virtual size unless told otherwise: virtual units are pixels.
class GuiTest : public ::testing::Test {
protected:
    explicit GuiTest(UINT width = 1280, UINT height = 1024)
        : rig(width, height)
    {
        gui().Initialize(&rig.engine, 5.0f, 50.0f, 50.0f, -1);
        // The lambda holds the fixture's address and reads tick at each call, so a test moves the
        // clock just by assigning to tick.
        gui().SetTickSource([this] { return tick; });
    }

    veyGui& gui() { return rig.engine.gui; }
    // Returns the live list, not a copy, so clearing it between steps leaves only the events of
    // the next step.
    std::vector<int>& events() { return rig.scene.events; }
    // A press and a release at a point, as the input poll reports them.
    bool ClickAt(float x, float y)
    {
        gui().GetCursor()->SetPosition(x, y);
        gui().OnMouseDown();
        // Only the release's result is returned. A test that cares about the press calls
        // OnMouseDown itself.
        return gui().OnMouseUp();
    }
    // Sends characters rather than key codes and sets no focus, so the text goes to the edit box
    // that has the focus, or nowhere.
    void Type(const std::string& text)
    {
        // The cast to unsigned char keeps a byte such as 0xE9 at 233; where char is signed it
        // would otherwise be passed on as a negative number.
        for (char c : text)
            gui().OnKey((unsigned char)c, true);
    }

    RecordingHookEngine rig;
    DWORD tick = 1000;
};

// The same fixture on a screen smaller than the virtual size, where x scales by 0.5 and y by
// 0.46875, so virtual units and pixels can no longer be mixed up unnoticed.
class SmallScreenGuiTest : public GuiTest {
protected:
    SmallScreenGuiTest()
        : GuiTest(640, 480)
    {
    }
};

} // namespace

TEST_F(GuiTest, IndicesCountEachKindFromZero)
{
    // The fifth argument is the id reported on a click and is independent of the returned index:
    // ids 1 and 2 get indices 0 and 1.
    EXPECT_EQ(gui().AddButton(0, 0, 10, 10, 1, -1, -1), 0);
    EXPECT_EQ(gui().AddButton(0, 0, 10, 10, 2, -1, -1), 1);
    EXPECT_EQ(gui().AddLabel(0, 0, 0xFFFFFFFF, "x"), 0);
    EXPECT_EQ(gui().AddEditBox(0, 0, 8, ""), 0);
    EXPECT_EQ(gui().AddCheckBox(0, 0, 10, 10, nullptr), 0);
    EXPECT_EQ(gui().AddRadioButton(0, 0, 10, 10, nullptr, 1), 0);
    EXPECT_EQ(gui().AddSlider(0, 0, 10, 0, 1, 0), 0);
    EXPECT_EQ(gui().AddImage(0, 0, 10, 10, -1, 0xFFFFFFFF), 0);
    // Focus is set first so that the -1 below shows RemoveAll dropping it. A kept index would
    // point at a box that no longer exists.
    gui().SetFocusedEditBox(0);
    gui().RemoveAll();
    EXPECT_EQ(gui().GetFocusedEditBox(), -1);
    EXPECT_EQ(gui().GetButtonCount(), 0u);
    EXPECT_EQ(gui().AddButton(0, 0, 10, 10, 3, -1, -1), 0);
}

TEST_F(GuiTest, HitAreasIncludeTheirEdges)
{
    const int button = gui().AddButton(100, 100, 200, 50, 7, -1, -1);
    const int box = gui().AddCheckBox(100, 500, 40, 40, "Sound");
    const int slider = gui().AddSlider(100, 700, 100, 0, 1, 0);
    const int edit = gui().AddEditBox(100, 300, 10, "");
    // The edit box: 10 units right of x, 0.85 font heights per character wide.
    const float editLeft = 110.0f;
    // Ten characters at 0.85 of a font height of 20 give 170 units, so the box runs from x 110 to
    // 280.
    const float editWidth = 0.85f * 10 * 20.0f;
    ASSERT_FLOAT_EQ(gui().GetEditBox(edit)->GetBoxLeft(), editLeft);
    ASSERT_FLOAT_EQ(gui().GetEditBox(edit)->GetBoxWidth(), editWidth);

    // Each control is tested on its edge and one unit past it. The button covers y 100 to 150, the
    // check box 460 to 500 and the slider 670 to 700. The edit box takes points from 265 to 315,
    // although it is placed at 300.
    struct Case {
        float x, y;
        bool button, checkBox, slider, editBox;
    } cases[] = {
        {100, 100, true, false, false, false},
        {300, 150, true, false, false, false},
        {301, 150, false, false, false, false},
        {99, 120, false, false, false, false},
        {200, 99, false, false, false, false},
        {100, 500, false, true, false, false},
        {140, 460, false, true, false, false},
        {140, 459, false, false, false, false},
        {150, 700, false, false, true, false},
        {200, 670, false, false, true, false},
        {150, 669, false, false, false, false},
        {editLeft, 315, false, false, false, true},
        {editLeft + editWidth, 265, false, false, false, true},
        {editLeft - 1, 300, false, false, false, false},
        {editLeft, 316, false, false, false, false},
        {editLeft, 264, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(gui().GetButton(button)->HitTest(c.x, c.y), c.button);
        EXPECT_EQ(gui().GetCheckBox(box)->HitTest(c.x, c.y), c.checkBox);
        EXPECT_EQ(gui().GetSlider(slider)->HitTest(c.x, c.y), c.slider);
        EXPECT_EQ(gui().GetEditBox(edit)->HitTest(c.x, c.y), c.editBox);
        gui().GetCursor()->SetPosition(c.x, c.y);
        // A press counts as taken exactly when some control lies under the cursor, so the GUI's
        // answer must agree with the four separate hit tests.
        EXPECT_EQ(gui().OnMouseDown(), c.button || c.checkBox || c.slider || c.editBox);
    }

    gui().GetButton(button)->SetHidden(true);
    // The point lies well inside the button, so only the hidden state can make it miss.
    EXPECT_FALSE(gui().GetButton(button)->HitTest(200, 120));
}

TEST_F(GuiTest, AnEditBoxLabelMovesTheBoxPastItsWidth)
{
    const int edit = gui().AddEditBox(100, 300, 10, "Name: ");
    RECT extent{};
    gui().GetFont()->MeasureText(extent, 0, 0, "Name: ");
    const float labelWidth = (float)(extent.right - extent.left);
    ASSERT_GT(labelWidth, 0.0f);
    // The box starts at the label's x plus its measured width plus the usual gap of 10.
    EXPECT_FLOAT_EQ(gui().GetEditBox(edit)->GetBoxLeft(), 100 + labelWidth + 10);
    const veyVertex* quad = gui().GetEditBox(edit)->GetQuad();
    // Because y grows upwards, the top edge is the largest y and the bottom the smallest. Scanning
    // the vertices avoids relying on their order.
    float top = quad[0].y, bottom = quad[0].y;
    for (int i = 0; i < kGuiQuadVertices; ++i) {
        top = std::max(top, quad[i].y);
        bottom = std::min(bottom, quad[i].y);
        // The colour is alpha, red, green, blue: white at 0x99 of 0xFF, or 60 percent opacity.
        EXPECT_EQ(quad[i].diffuse, 0x99FFFFFFu);
    }
    // 5 above y, one line height and 5 more below that.
    EXPECT_FLOAT_EQ(top, 305.0f);
    // The drawn quad spans 280 to 305, which is narrower than the 265 to 315 that accepts clicks
    // for a box at the same y.
    EXPECT_FLOAT_EQ(bottom, 305.0f - 20.0f - 5.0f);
}

TEST_F(GuiTest, ButtonsHoverAndReportTheClickOnTheRelease)
{
    // The last two arguments are the normal and the hovered texture, here 3 and 4.
    const int first = gui().AddButton(100, 100, 200, 50, 11, 3, 4);
    gui().AddButton(100, 300, 200, 50, 22, 5, 6);

    gui().GetCursor()->SetPosition(150, 120);
    // Moving the cursor alone is not enough here: the highlight is read after UpdateHover has
    // compared the new position with the buttons.
    gui().UpdateHover();
    EXPECT_TRUE(gui().GetButton(first)->IsHovered());
    EXPECT_EQ(gui().GetButton(first)->GetCurrentTexture(), 4);
    EXPECT_FALSE(gui().GetButton(1)->IsHovered());
    EXPECT_EQ(gui().GetButton(1)->GetCurrentTexture(), 5);
    gui().GetCursor()->SetPosition(10, 10);
    gui().UpdateHover();
    EXPECT_EQ(gui().GetButton(first)->GetCurrentTexture(), 3);

    EXPECT_TRUE(ClickAt(150, 320));
    // Press and release both hit the button, yet its id arrives once, because the press reports
    // nothing.
    EXPECT_EQ(events(), (std::vector<int>{22}));

    // Pressed on a button and released elsewhere: nothing; pressed elsewhere and released
    // over a button: its event.
    events().clear();
    gui().GetCursor()->SetPosition(150, 120);
    EXPECT_TRUE(gui().OnMouseDown());
    gui().GetCursor()->SetPosition(700, 700);
    EXPECT_FALSE(gui().OnMouseUp());
    EXPECT_FALSE(gui().OnMouseDown());
    gui().GetCursor()->SetPosition(150, 120);
    EXPECT_TRUE(gui().OnMouseUp());
    EXPECT_EQ(events(), (std::vector<int>{11}));

    // A hidden button is not hit: the edit box behind it takes the release.
    events().clear();
    // With its y at 120 this box accepts y 85 to 135, so the click point lies in both the button
    // and the box.
    const int edit = gui().AddEditBox(100, 120, 10, "");
    gui().GetButton(first)->SetHidden(true);
    EXPECT_TRUE(ClickAt(150, 120));
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(gui().GetFocusedEditBox(), edit);

    // Disabled, the GUI takes no click but still highlights.
    gui().SetEnabled(false);
    EXPECT_FALSE(ClickAt(150, 320));
    EXPECT_TRUE(events().empty());
    gui().GetCursor()->SetPosition(150, 320);
    gui().UpdateHover();
    EXPECT_EQ(gui().GetButton(1)->GetCurrentTexture(), 6);
}

TEST_F(GuiTest, TypingGoesToTheFocusedEditBox)
{
    const int edit = gui().AddEditBox(100, 300, 15, "");
    gui().AddButton(100, 600, 100, 50, 1, -1, -1);
    // No box has the focus yet, so these characters are dropped rather than kept for later.
    Type("lost");
    EXPECT_EQ(gui().GetEditBox(edit)->GetText(), "");

    ASSERT_TRUE(ClickAt(120, 300));
    ASSERT_EQ(gui().GetFocusedEditBox(), edit);
    // The flag separates characters from keys that share a code: VK_DELETE has the same value as
    // '.'. Page Up and Page Down jump to the start and the end of the text, while Home and End
    // leave the caret alone. Backspace at the start and Delete at the end change nothing. Each
    // step continues from the text and caret of the one before.
    struct Step {
        DWORD code;
        bool character;
        const char* text;
        int caret;
    } steps[] = {
        {'a', true, "a", 1},
        {'b', true, "ab", 2},
        {'c', true, "abc", 3},
        {VK_LEFT, false, "abc", 2},
        {VK_BACK, false, "ac", 1},
        {VK_HOME, false, "ac", 1},
        {VK_END, false, "ac", 1},
        {VK_PRIOR, false, "ac", 0},
        {VK_BACK, false, "ac", 0},
        {VK_DELETE, false, "c", 0},
        {VK_NEXT, false, "c", 1},
        {VK_DELETE, false, "c", 1},
        {VK_RIGHT, false, "c", 1},
        // Control characters, Enter and Backspace as characters among them, are ignored.
        {13, true, "c", 1},
        {8, true, "c", 1},
        {' ', true, "c ", 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.code));
        gui().OnKey(s.code, s.character);
        EXPECT_EQ(gui().GetEditBox(edit)->GetText(), s.text);
        EXPECT_EQ(gui().GetEditBox(edit)->GetCaret(), s.caret);
    }

    // Full at 15: typing is ignored, a paste replaces the text and is cut.
    gui().GetEditBox(edit)->SetText(std::string(15, 'f'));
    Type("x");
    EXPECT_EQ(gui().GetEditBox(edit)->GetText(), std::string(15, 'f'));
    // Twenty characters are pasted into a limit of 15: the first 15 stay and the caret ends up
    // behind them.
    gui().PasteText("0123456789abcdefghij");
    EXPECT_EQ(gui().GetEditBox(edit)->GetText(), "0123456789abcde");
    EXPECT_EQ(gui().GetEditBox(edit)->GetCaret(), 15);

    // A hidden box takes no keys, and a click on a button drops the focus.
    gui().GetEditBox(edit)->SetText("");
    gui().GetEditBox(edit)->SetHidden(true);
    Type("h");
    EXPECT_EQ(gui().GetEditBox(edit)->GetText(), "");
    gui().GetEditBox(edit)->SetHidden(false);
    EXPECT_TRUE(ClickAt(120, 610));
    EXPECT_EQ(gui().GetFocusedEditBox(), -1);
    Type("z");
    EXPECT_EQ(gui().GetEditBox(edit)->GetText(), "");
    // Like typing, a paste needs a focused box; without one the text is discarded.
    gui().PasteText("nowhere");
    EXPECT_EQ(gui().GetEditBox(edit)->GetText(), "");
}

TEST_F(GuiTest, APasswordBoxShowsOneMaskPerCharacter)
{
    const int edit = gui().AddEditBox(100, 300, 15, "Password: ");
    gui().GetEditBox(edit)->SetText("abcd");
    // The mask affects only the shown text, so GetText still returns what was entered. A mask of 0
    // turns masking off.
    gui().GetEditBox(edit)->SetMaskChar('*');
    EXPECT_EQ(gui().GetEditBox(edit)->GetShownText(), "****");
    EXPECT_EQ(gui().GetEditBox(edit)->GetText(), "abcd");
    gui().GetEditBox(edit)->SetMaskChar(0);
    EXPECT_EQ(gui().GetEditBox(edit)->GetShownText(), "abcd");
}

TEST_F(GuiTest, CheckBoxesToggleOncePerDebounceAndWriteTheirFlag)
{
    bool flag = true;
    const int box = gui().AddCheckBox(100, 500, 40, 40, "Music");
    veyCheckBox& check = *gui().GetCheckBox(box);
    // Binding takes the initial state from the flag, which is why it starts as true here.
    // Afterwards each change of state is written back to it.
    check.BindFlag(&flag);
    EXPECT_TRUE(check.IsChecked());
    EXPECT_TRUE(check.LooksChecked());

    // A toggle needs 200 ticks since the last accepted one: 1449 is 199 after 1250 and refused,
    // 1450 is accepted. Refused clicks do not restart the wait, since 1250 succeeds only 150 after
    // the refused click at 1100.
    struct Click {
        DWORD at;
        bool checked;
    } clicks[] = {{1000, false}, {1100, false}, {1250, true}, {1449, true}, {1450, false}};
    for (const Click& c : clicks) {
        tick = c.at;
        EXPECT_TRUE(ClickAt(120, 480)) << "a refused toggle is still taken";
        EXPECT_EQ(check.IsChecked(), c.checked) << c.at;
        EXPECT_EQ(flag, c.checked);
        EXPECT_EQ(check.LooksChecked(), c.checked);
    }

    // Hidden: the state changes, the look stays until shown and set again.
    check.SetHidden(true);
    // The clicks left the box unchecked, so this call changes both state and flag while the look
    // stays behind.
    check.SetChecked(true);
    EXPECT_TRUE(check.IsChecked());
    EXPECT_TRUE(flag);
    EXPECT_FALSE(check.LooksChecked());
    check.SetHidden(false);
    check.SetChecked(true);
    EXPECT_TRUE(check.LooksChecked());
    // The on cell of the skin is the middle of the second row.
    EXPECT_FLOAT_EQ(check.GetQuad()[0].u, 0.33f);
    EXPECT_FLOAT_EQ(check.GetQuad()[0].v, 0.33f);
}

TEST_F(GuiTest, RadioButtonsCheckOneOfTheirGroup)
{
    bool second = false;
    const int a = gui().AddRadioButton(100, 500, 40, 40, "A", 1);
    const int b = gui().AddRadioButton(200, 500, 40, 40, "B", 1);
    const int c = gui().AddRadioButton(300, 500, 40, 40, "C", 1);
    const int other = gui().AddRadioButton(400, 500, 40, 40, "Other", 2);
    gui().GetRadioButton(b)->BindFlag(&second);
    // Group 2 gets its selection first, so the selection in group 1 that follows would expose any
    // leak between groups.
    gui().SelectRadioButton(2, other);
    gui().SelectRadioButton(1, a);
    EXPECT_EQ(gui().GetCheckedRadioButton(1), a);

    // Clicking b twice keeps it checked, unlike a check box, which would toggle. The tick never
    // moves here, so radio buttons are not subject to the debounce wait either.
    struct Step {
        float x;
        int checked;
    } steps[] = {{120, a}, {220, b}, {220, b}, {320, c}};
    for (const Step& s : steps) {
        EXPECT_TRUE(ClickAt(s.x, 480));
        EXPECT_EQ(gui().GetCheckedRadioButton(1), s.checked);
        // The bound flag must also fall back to false when another button of the group takes over.
        EXPECT_EQ(second, s.checked == b);
        for (int i : {a, b, c})
            EXPECT_EQ(gui().GetRadioButton(i)->IsChecked(), i == s.checked);
        EXPECT_EQ(gui().GetCheckedRadioButton(2), other) << "another group is untouched";
    }
    // A radio button is drawn from the first row of the skin.
    EXPECT_FLOAT_EQ(gui().GetRadioButton(c)->GetQuad()[0].u, 0.33f);
    EXPECT_FLOAT_EQ(gui().GetRadioButton(c)->GetQuad()[0].v, 0.0f);

    // Selecting an index of another group only unchecks this one.
    gui().SelectRadioButton(1, other);
    EXPECT_EQ(gui().GetCheckedRadioButton(1), -1);
    EXPECT_EQ(gui().GetCheckedRadioButton(2), other);
    EXPECT_EQ(gui().GetCheckedRadioButton(9), -1);
}

TEST_F(GuiTest, SlidersSnapToTheirSteps)
{
    const int stepped = gui().AddSlider(100, 700, 100, 0.0f, 10.0f, 4);
    const int smooth = gui().AddSlider(100, 800, 200, -1.0f, 1.0f, 0);
    // Four steps over 100 units put a stop every 25, and the knob drops to the stop at or below
    // the point: an offset of 60 gives 50, and 99 gives 75. The value follows the snapped knob, so
    // 50 of 100 in the range 0 to 10 is 5.
    struct Case {
        float x;
        float knob, value;
    } cases[] = {{100, 0, 0}, {124, 0, 0}, {125, 25, 2.5f}, {160, 50, 5}, {199, 75, 7.5f}, {200, 100, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_TRUE(ClickAt(c.x, 690));
        EXPECT_FLOAT_EQ(gui().GetSlider(stepped)->GetKnobOffset(), c.knob);
        EXPECT_FLOAT_EQ(gui().GetSlider(stepped)->GetValue(), c.value);
    }
    EXPECT_TRUE(ClickAt(150, 790));
    // Zero steps means no snapping: offset 50 of 200 is a quarter of the range from -1 to 1, hence
    // -0.5.
    EXPECT_FLOAT_EQ(gui().GetSlider(smooth)->GetValue(), -0.5f);
    // A point off the slider leaves the knob.
    gui().GetSlider(smooth)->SetFromPoint(150, 700);
    EXPECT_FLOAT_EQ(gui().GetSlider(smooth)->GetValue(), -0.5f);
}

TEST_F(SmallScreenGuiTest, VirtualUnitsScaleToThePixelsOfTheScreen)
{
    // 640 x 480: x halves, y is 480 / 1024.
    const int slider = gui().AddSlider(100, 512, 100, 0.0f, 1.0f, 4);
    // Cursor positions are in pixels. The slider starts at pixel 50 and is 50 wide, so 25 further
    // is its middle, the second of four stops of 12.5 each.
    EXPECT_TRUE(ClickAt(50 + 25, 240));
    EXPECT_FLOAT_EQ(gui().GetSlider(slider)->GetKnobOffset(), 25.0f);
    EXPECT_FLOAT_EQ(gui().GetSlider(slider)->GetValue(), 0.5f);

    const int button = gui().AddButton(100, 512, 200, 100, 5, -1, -1);
    const veyVertex* quad = gui().GetButton(button)->GetQuad();
    // The limits start inverted so that the first vertex replaces all four.
    float left = 1e9f, right = -1e9f, top = -1e9f, bottom = 1e9f;
    for (int i = 0; i < kGuiQuadVertices; ++i) {
        left = std::min(left, quad[i].x);
        right = std::max(right, quad[i].x);
        top = std::max(top, quad[i].y);
        bottom = std::min(bottom, quad[i].y);
    }
    EXPECT_FLOAT_EQ(left, 50.0f);
    EXPECT_FLOAT_EQ(right, 150.0f);
    EXPECT_FLOAT_EQ(bottom, 240.0f);
    // The button's upper edge is at virtual y 612, which becomes 286.875 pixels.
    EXPECT_FLOAT_EQ(top, 612.0f * 480.0f / 1024.0f);
}

TEST_F(GuiTest, TheCursorStartsCentredAndStaysOnTheScreen)
{
    veyCursor& cursor = *gui().GetCursor();
    EXPECT_FLOAT_EQ(cursor.GetX(), 640.0f);
    EXPECT_FLOAT_EQ(cursor.GetY(), 512.0f);
    struct Case {
        float x, y, clampedX, clampedY;
    } cases[] = {{-5, 2000, 0, 1024}, {1500, -3, 1280, 0}, {10, 20, 10, 20}};
    for (const Case& c : cases) {
        cursor.SetPosition(c.x, c.y);
        // The checks are made after Update, the step that brings a position outside the screen
        // back to its edge.
        cursor.Update();
        EXPECT_FLOAT_EQ(cursor.GetX(), c.clampedX);
        EXPECT_FLOAT_EQ(cursor.GetY(), c.clampedY);
    }
    // Without a window to measure, the window position goes through the fixed factors.
    cursor.SetWindowPosition(100, 200);
    EXPECT_FLOAT_EQ(cursor.GetX(), 210.0f);
    // Window y grows downwards, so it is flipped: 200 becomes 450, taken from the height of 1024,
    // which gives 574.
    EXPECT_FLOAT_EQ(cursor.GetY(), 1024.0f - 450.0f);
}

TEST_F(GuiTest, DrawingOrderAndTheFocusedCaret)
{
    gui().AddImage(0, 1024, 100, 100, -1, 0xFFFFFFFF);
    gui().AddButton(100, 100, 200, 50, 1, -1, -1);
    gui().AddButton(100, 300, 200, 50, 2, -1, -1);
    const int edit = gui().AddEditBox(100, 500, 10, "");
    // Without a caption the check box adds a single draw to the counts below.
    gui().AddCheckBox(100, 700, 40, 40, nullptr);
    gui().AddSlider(100, 800, 100, 0, 1, 0);
    gui().GetEditBox(edit)->SetText("ab");
    gui().SetFocusedEditBox(edit);
    // Moves the caret between 'a' and 'b', so there is text on both sides of it and the box needs
    // three text draws.
    gui().OnKey(VK_LEFT, false);

    // Drops what was recorded before, so that the counts cover this one Render.
    rig.ClearCalls();
    ASSERT_EQ(gui().Render(), S_OK);
    // Image, two buttons, the edit box's quad and its three texts (before, caret, after),
    // the check box, the slider's bar and knob and the cursor.
    EXPECT_EQ(rig.Calls("DrawPrimitive").size(), 1u + 2u + 1u + 3u + 1u + 2u + 1u);

    // Unfocused, the text is one draw and there is no caret.
    gui().SetFocusedEditBox(-1);
    rig.ClearCalls();
    gui().Render();
    EXPECT_EQ(rig.Calls("DrawPrimitive").size(), 1u + 2u + 1u + 1u + 1u + 2u + 1u);

    // Disabled, no cursor is drawn.
    gui().SetEnabled(false);
    rig.ClearCalls();
    gui().Render();
    EXPECT_EQ(rig.Calls("DrawPrimitive").size(), 1u + 2u + 1u + 1u + 1u + 2u);
}
