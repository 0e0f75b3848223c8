#pragma once
// The in-game console: a scrollback of coloured, time-stamped lines that every part of the
// engine and the game prints to, an input line with a prompt, the built-in commands and the
// commands an application registers, which reach it through the engine's command hooks.
#include "platform/d3d9/d3d9.h"
#include "platform/win32/windows.h"
#include "vey/core/veyList.h"

#include <deque>
#include <memory>
#include <string>

namespace VEY {

class veyEngine;
class veyFont;
class veyVertexBuffer;

struct veyConsoleLine {
    veyConsoleLine() = default;
    // A white, empty line of that time.
    explicit veyConsoleLine(DWORD stamp)
        : time(stamp)
    {
    }
    veyConsoleLine(D3DCOLOR lineColor, std::string lineText, DWORD stamp)
        : color(lineColor), text(std::move(lineText)), time(stamp)
    {
    }

    D3DCOLOR color = 0xFFFFFFFF;
    std::string text;
    // The engine timer's millisecond clock when the line was printed.
    DWORD time = 0;
};

// Which hook a registered command reaches and how many arguments it takes.
enum veyConsoleCommandKind : DWORD {
    ConsoleCommandPlain = 0,
    ConsoleCommandInt1 = 1,
    ConsoleCommandInt2 = 2,
    ConsoleCommandInt3 = 3,
    ConsoleCommandFloat1 = 4,
    ConsoleCommandFloat2 = 5,
    ConsoleCommandFloat3 = 6,
    ConsoleCommandText = 7,
};

struct veyConsoleCommand {
    DWORD kind;
    std::string name;
    DWORD id;
};

class veyConsole {
public:
    static constexpr D3DCOLOR ColorInfo = 0xFFFFFFB8;
    static constexpr D3DCOLOR ColorWait = 0xFFFFFFCE;
    static constexpr D3DCOLOR ColorUnknown = 0xFFFFCCCC;
    static constexpr D3DCOLOR ColorPlain = 0xFFFFFFFF;
    static constexpr D3DCOLOR ColorPrompt = 0xFF00FF00;
    static constexpr D3DCOLOR ColorFailure = 0xFFFF0000;
    static constexpr D3DCOLOR ColorSuccess = 0xFF00FF00;

    static constexpr DWORD InputLimit = 60;
    // How long a closed console that shows recent lines keeps showing a line.
    static constexpr DWORD RecentLineMs = 3000;
    // Exec files that execute further files stop at this depth.
    static constexpr int ExecDepthLimit = 16;
    // Lines that one exec, with every file it executes, runs at most: files that execute
    // themselves more than once would otherwise take exponential time within that depth.
    static constexpr int ExecLineLimit = 4096;

    veyConsole();
    ~veyConsole();
    veyConsole(const veyConsole&) = delete;
    veyConsole& operator=(const veyConsole&) = delete;

    HRESULT Initialize(veyEngine* engine, D3DCOLOR textColor, DWORD scrollbackLimit, DWORD activatorKey,
                       float transparency);
    // After a device reset; the console is closed afterwards.
    HRESULT RestoreDeviceObjects();
    // Before a device reset.
    HRESULT InvalidateDeviceObjects();
    void SetBackgroundTexture(int texture) { backgroundTexture = texture; }

    bool IsOpen() const { return open; }
    // The new state.
    bool Toggle();
    void SetShowRecentLines(bool show) { showRecentLines = show; }
    // Lent to the game's HUD too.
    veyFont* GetFont() const { return font.get(); }

    void Print(const char* text, D3DCOLOR color);
    // Stamped with the clock plus offsetMs.
    void Print(const std::string& text, D3DCOLOR color, int offsetMs);
    void Printf(D3DCOLOR color, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;
    void PrintBanner();
    void ClearLines();

    // A key-down (virtual-key code) or a character; true when the console took it.
    bool OnKey(DWORD code, bool isCharacter);
    // Paste into the input line at the caret.
    void InsertText(const std::string& text);
    void Execute(const std::string& commandLine);
    bool DispatchRegisteredCommand(const std::string& command, const std::string& arguments);
    void RegisterCommand(const char* name, DWORD id, DWORD kind);
    bool UnregisterCommand(const char* name);
    bool SaveLines(const char* path);
    bool ExecuteFile(const char* path);

    HRESULT Render();

    const std::deque<veyConsoleLine>& GetLines() const { return lines; }
    const veyList<veyConsoleCommand>& GetCommands() const { return commands; }
    const std::string& GetInput() const { return input; }
    int GetCaret() const { return caret; }
    int GetScroll() const { return scroll; }
    int GetMaxScroll() const { return maxScroll; }
    bool IsRunning() const { return running; }
    DWORD GetActivatorKey() const { return activatorKey; }
    // 1.5 font heights.
    float GetLineHeight() const;
    // Lines the open console shows at once.
    int GetVisibleLineCount() const;

private:
    void BuildBackground();
    DWORD Now() const;
    void UpdateScrollRange();
    void DrawInputLine(float lineHeight);
    void DrawFrameRate();

    veyEngine* engine = nullptr;
    std::unique_ptr<veyFont> font;
    std::deque<veyConsoleLine> lines;
    veyList<veyConsoleCommand> commands;
    DWORD scrollbackLimit = 0;
    float screenWidth = 0.0f;
    float quadBottom = 0.0f;
    std::string input;
    int caret = 0;
    bool open = false;
    DWORD activatorKey = 0;
    float heightFraction = 0.5f;
    D3DCOLOR textColor = 0;
    std::unique_ptr<veyVertexBuffer> background;
    int backgroundTexture = -1;
    bool running = false;
    bool showRecentLines = false;
    float transparency = 0.0f;
    int scroll = 0;
    int maxScroll = 0;
    DWORD inputLimit = InputLimit;
    float caretAlpha = 50.0f;
    int execDepth = 0;
    int execLines = 0;
};

} // namespace VEY
