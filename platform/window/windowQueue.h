#pragma once
// For the dialog layer, not for the engine: the thread queues that its windows share with ours.
#include "platform/window/window.h"

#include <thread>

// Modifier keys carried with an input message, for GetKeyState.
constexpr int kKeyStateShift = 1;
constexpr int kKeyStateControl = 2;
constexpr int kKeyStateAlt = 4;
constexpr int kKeyStateNone = -1; // not an input message: GetKeyState keeps what it had

// Queues a message of a window that is not ours to `thread`. A filter on `topLevel` takes it too
// (a control's dialog). Never waits; any thread.
void PostToThreadQueue(std::thread::id thread, HWND window, HWND topLevel, UINT message, WPARAM wParam,
                       LPARAM lParam, int keyState);

// Drops every queued message of a window that is going away.
void ForgetQueuedMessages(HWND window);
