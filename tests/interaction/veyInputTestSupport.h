/*
 * Lets an input test drive a real veyInput through a twin of the devices and read back what
 * reached the scene. Start gives the input a host whose callbacks read the fixture's own fields,
 * so a test steers time and the GUI's answers by assigning to those fields between polls. Poll
 * returns just the actions of its own call, and TearDown shuts the input down before it ends the
 * twin.
 */
#pragma once
// A scene that records the actions the input reports, and an input started on the devices'
// headless twin with clocks the test sets.
#include "platform/dinput/dinputTwin.h"
#include "vey/core/veyHtmlLog.h"
#include "vey/core/veyScene.h"
#include "vey/interaction/veyInput.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <vector>

namespace VEY {
namespace Test {

constexpr int kPressed = 0x7FFFFFF0;
constexpr int kReleased = 0x7FFFFFF1;
constexpr int kRepeated = 0x7FFFFFF2;

struct Action {
    int action;
    int kind;
    bool operator==(const Action& other) const { return action == other.action && kind == other.kind; }
};

inline std::ostream& operator<<(std::ostream& out, const Action& a)
{
    return out << "{" << a.action << ", 0x" << std::hex << a.kind << std::dec << "}";
}

class RecordingScene : public veyScene {
public:
    HRESULT Init() override { return S_OK; }
    HRESULT Reinit() override { return S_OK; }
    HRESULT Invalidate() override { return S_OK; }
    HRESULT Render() override { return S_OK; }
    HRESULT Destroy() override { return S_OK; }
    HRESULT Update() override { return S_OK; }
    void OnAction(int action, int kind) override
    {
        // Stored before the hook runs, so a callback in then already finds this action at the end
        // of the list.
        actions.push_back({action, kind});
        if (then)
            then(action, kind);
    }
    void OnGuiEvent(int) override {}

    std::vector<Action> actions;
    std::function<void(int, int)> then;
};

class InputFixture : public testing::Test {
protected:
    void TearDown() override
    {
        input.Shutdown();
        DirectInputTwinEnd();
    }

    void Start(bool exclusiveMouse)
    {
        DirectInputTwinSetForeground(Window());
        veyInputHost host;
        host.scene = [this] { return &scene; };
        host.milliseconds = [this] { return now; };
        // Each read moves the clock on first: with the defaults the first read gives 1 and the
        // second 2. Code that waits on this clock gets ahead without real time passing.
        host.waitClock = [this] { return waitClock += waitStep; };
        host.guiMouseDown = [this] { return guiTakesPress; };
        host.guiMouseUp = [this] { return guiTakesRelease; };
        host.guiCursor = [this](int x, int y) { cursor.push_back({x, y}); };
        host.log = &log;
        input.SetHost(host);
        ASSERT_EQ(input.Initialize(nullptr, Window(), exclusiveMouse), S_OK);
        ASSERT_TRUE(input.HasKeyboard());
        ASSERT_TRUE(input.HasMouse());
    }

    std::vector<Action> Poll()
    {
        scene.actions.clear();
        EXPECT_EQ(input.Poll(), S_OK);
        return scene.actions;
    }

    static HWND Window()
    {
        // Only the address matters: it is a stable, non-null handle, with no window behind it.
        static char window;
        return reinterpret_cast<HWND>(&window);
    }

    RecordingScene scene;
    veyHtmlLog log;
    veyInput input;
    DWORD now = 1;
    DWORD waitClock = 0;
    DWORD waitStep = 1;
    bool guiTakesPress = false;
    bool guiTakesRelease = false;
    std::vector<std::pair<int, int>> cursor;
};

} // namespace Test
} // namespace VEY
