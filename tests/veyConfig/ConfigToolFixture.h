#pragma once
// The tool on the dialog control model with a fake machine, in a folder of its own.
#include "platform/dialog/dialogBackend.h"
#include "tests/support/veyTestSupport.h"
#include "tests/veyConfig/FakeDirect3D.h"
#include "vey/veyConfig/ConfigDialog.h"
#include "vey/veyConfig/ConfigTool.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace VEY {
namespace Test {

class ConfigToolModel : public ::testing::Test {
public:

    // Starts the tool on this thread and shows its dialog; false when it ended at start.
    bool StartTool();
    HWND Window() { return tool->GetDialog().GetWindow(); }
    HWND Item(int id) { return GetDlgItem(Window(), id); }
    // Runs the messages the simulated user's actions queued.
    void Pump();
    bool Click(int id);
    bool Choose(int id, int index);

    int Selection(int id);
    int Count(int id);
    LONG_PTR Data(int id, int index);
    std::string Text(int id, int index);
    std::vector<std::string> Texts(int id);
    std::string SelectedText(int id) { return Text(id, Selection(id)); }
    bool Checked(int id) { return IsDlgButtonChecked(Window(), id) == BST_CHECKED; }
    bool Enabled(int id) { return IsWindowEnabled(Item(id)) != FALSE; }
    bool Visible(int id) { return IsWindowVisible(Item(id)) != FALSE; }
    int SliderPos(int id) { return (int)SendMessageA(Item(id), TBM_GETPOS, 0, 0); }
    std::vector<std::string> Lines(int id);
    std::vector<DialogModelBox> Boxes() { return DialogModelTakeBoxes(); }

protected:
    void SetUp() override;
    void TearDown() override;

    FakeMachine machine;
    std::unique_ptr<ScopedTempDir> folder;
    std::unique_ptr<ConfigTool> tool;
};

} // namespace Test
} // namespace VEY
