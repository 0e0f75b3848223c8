/*
 * Drives the configuration tool in-process on the dialog control model, with a fake machine in
 * place of Direct3D. User actions queue messages and then pump them on the same thread, so their
 * effects are visible when the call returns. The readers ask the controls themselves through
 * window messages, and need a tool that StartTool has made.
 */
#include "tests/veyConfig/ConfigToolFixture.h"

namespace VEY {
namespace Test {

void ConfigToolModel::SetUp()
{
    ASSERT_TRUE(SelectDialogBackend(DialogBackend::ControlModel));
    folder = std::make_unique<ScopedTempDir>();
    machine.adapters = {StandardAdapter("First display"), StandardAdapter("Second display")};
    DialogModelTakeBoxes();
}

void ConfigToolModel::TearDown()
{
    // The tool goes first, while the folder and the machine it was built on still exist.
    tool.reset();
    DialogModelTakeBoxes();
    folder.reset();
}

bool ConfigToolModel::StartTool()
{
    // The tool is stored before Start, so a test can still inspect it after a failed start.
    // Assignment destroys an earlier tool only after the new one is constructed, so tests that
    // start several reset it first.
    tool = std::make_unique<ConfigTool>(FakeFactory(machine));
    if (!tool->Start())
        return false;
    tool->GetDialog().Show(SW_SHOW);
    return true;
}

void ConfigToolModel::Pump()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Checked again for each message, because one of them may close the dialog while later
        // ones are still queued.
        if (!tool || !tool->GetDialog().IsOpen() || !IsDialogMessageA(Window(), &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
}

bool ConfigToolModel::Click(int id)
{
    bool taken = DialogUserClick(Item(id)) != FALSE;
    Pump();
    return taken;
}

bool ConfigToolModel::Choose(int id, int index)
{
    bool taken = DialogUserChoose(Item(id), index) != FALSE;
    Pump();
    return taken;
}

int ConfigToolModel::Selection(int id)
{
    return (int)SendMessageA(Item(id), CB_GETCURSEL, 0, 0);
}

int ConfigToolModel::Count(int id)
{
    return (int)SendMessageA(Item(id), CB_GETCOUNT, 0, 0);
}

LONG_PTR ConfigToolModel::Data(int id, int index)
{
    return (LONG_PTR)SendMessageA(Item(id), CB_GETITEMDATA, (WPARAM)index, 0);
}

std::string ConfigToolModel::Text(int id, int index)
{
    // Selection gives -1 when nothing is selected, so SelectedText yields an empty string instead
    // of asking for row -1.
    if (index < 0)
        return std::string();
    char text[256] = {};
    SendMessageA(Item(id), CB_GETLBTEXT, (WPARAM)index, reinterpret_cast<LPARAM>(text));
    return text;
}

std::vector<std::string> ConfigToolModel::Texts(int id)
{
    std::vector<std::string> texts;
    for (int i = 0; i < Count(id); ++i)
        texts.push_back(Text(id, i));
    return texts;
}

std::vector<std::string> ConfigToolModel::Lines(int id)
{
    std::vector<std::string> lines;
    int count = (int)SendMessageA(Item(id), LB_GETCOUNT, 0, 0);
    for (int i = 0; i < count; ++i) {
        char text[1024] = {};
        SendMessageA(Item(id), LB_GETTEXT, (WPARAM)i, reinterpret_cast<LPARAM>(text));
        lines.push_back(text);
    }
    return lines;
}

} // namespace Test
} // namespace VEY
