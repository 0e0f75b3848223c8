/*
 * Runs the message box without a display, once for each row of button set and default button, and
 * checks that title and text go to stderr and that the answer is the default button's.
 */
#include "platform/win32/windows.h"
#include "tests/support/veyTestPrograms.h"

#include <gtest/gtest.h>

using VEY::Test::ScopedEnv;

TEST(MessageBoxA, WithoutADisplayWritesTheTextAndAnswersTheDefault)
{
    // Either variable can name a display, so both are overridden.
    ScopedEnv x("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    struct Case {
        UINT type;
        int expected;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OK | MB_ICONINFORMATION, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL | MB_ICONSTOP, IDRETRY},
        // A default beyond the box's buttons falls back to the first.
        {MB_YESNO | MB_DEFBUTTON3, IDYES},
    };
    for (const Case& c : cases) {
        // Captured afresh for each row, so the text of an earlier box cannot satisfy this row's
        // checks.
        testing::internal::CaptureStderr();
        int answer = MessageBoxA(nullptr, "Line one\nline two", "Run setup?", c.type);
        std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.expected) << std::hex << c.type;
        EXPECT_NE(written.find("Run setup?"), std::string::npos);
        EXPECT_NE(written.find("Line one\nline two"), std::string::npos);
    }
}
