/*
 * Holds printed lines in a bounded scrollback, edits one input line from key events, and runs that
 * line as a command when Return is pressed. Execute tries the built-in names first and then the
 * registered commands, whose hooks are called on the engine; a file run by "exec" feeds its lines
 * back into Execute, so the two recurse. Drawing uses virtual units with y growing upward, the
 * open console filling the upper half. Initialize has to come first, since it supplies the engine,
 * font and background that Render depends on. Scroll position and range are shared between OnKey,
 * which moves within the range, and Render, which recomputes it.
 */
#include "vey/interaction/veyConsole.h"

#include "platform/window/window.h"
#include "vey/core/veyBuilders.h"
#include "vey/core/veyEngine.h"
#include "vey/core/veyFiles.h"
#include "vey/graphics/veyColor.h"
#include "vey/graphics/veyFont.h"
#include "vey/graphics/veyVertexBuffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace VEY {

namespace {

const char* const kBanner = "VEYConsole v1.3 Release Mode";
const float kTopLineY = 1014.0f;
const float kLineX = 0.5f;
const float kInputX = 40.0f;
// The open console's text area is the upper half of the virtual screen.
const float kHalfScreen = 512.0f;
// Characters kept by Printf, without the terminating null; longer formatted text is cut there.
const size_t kPrintfLimit = 511;
// An exec file's line is read up to this many characters; the rest of a longer line is dropped.
const size_t kExecLineLimit = 254;

bool SameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The right edge the font reports for the text drawn at (x, y).
float DrawAndGetRight(veyFont& font, float x, float y, D3DCOLOR color, const char* text)
{
    RECT extent{0, 0, 0, 0};
    font.DrawText(extent, x, y, color, text, false);
    return (float)extent.right;
}

// Arguments as the registered commands count them: none for an empty text, else one more
// than the blanks in it, each piece converted like strtod (0 where there is no number).
std::vector<double> ParseArguments(const std::string& text)
{
    // Each single blank separates, so "1  2" with two blanks yields three values, 1, 0 and 2, and
    // "5 " yields 5 and 0. Extra blanks therefore change which registered kinds match.
    std::vector<double> values;
    if (text.empty())
        return values;
    size_t start = 0;
    for (;;) {
        size_t blank = text.find(' ', start);
        std::string piece = text.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
        values.push_back(std::strtod(piece.c_str(), nullptr));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return values;
}

// Numeric kinds need their exact argument count, which lets one name be registered for several
// counts. A plain command accepts any arguments and ignores them; an unknown kind matches nothing.
bool KindTakes(DWORD kind, size_t count)
{
    switch (kind) {
    case ConsoleCommandPlain:
        return true;
    case ConsoleCommandInt1:
    case ConsoleCommandFloat1:
        return count == 1;
    case ConsoleCommandInt2:
    case ConsoleCommandFloat2:
        return count == 2;
    case ConsoleCommandInt3:
    case ConsoleCommandFloat3:
        return count == 3;
    case ConsoleCommandText:
        return count >= 1;
    default:
        return false;
    }
}

// Doubles truncate toward zero like a C conversion; out of int's range they saturate, where
// the conversion itself would be undefined.
int ToInt(double value)
{
    // Only NaN differs from itself, and strtod can produce one from typed text.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return (-2147483647 - 1);
    return (int)value;
}

} // namespace

// Defined here rather than in the header because the unique_ptr members need the complete font and
// buffer types, which the header only forward-declares.
veyConsole::veyConsole() = default;

veyConsole::~veyConsole()
{
    if (background)
        background->Release();
    if (font)
        font->Release();
}

// The engine and transparency are stored and the buffer object made before BuildBackground, which
// reads the first two and returns early without a buffer.
HRESULT veyConsole::Initialize(veyEngine* owner, D3DCOLOR color, DWORD limit, DWORD key, float opacity)
{
    engine = owner;
    textColor = color;
    scrollbackLimit = limit;
    activatorKey = key;
    transparency = opacity;
    font = std::make_unique<veyFont>(engine);
    font->Create("Verdana", 25, false, false, false);
    background = std::make_unique<veyVertexBuffer>(engine);
    BuildBackground();
    return S_OK;
}

// The quad is rebuilt, not just restored, because its corners are computed from the current screen
// size.
HRESULT veyConsole::RestoreDeviceObjects()
{
    if (font)
        font->RestoreDeviceObjects();
    BuildBackground();
    return S_OK;
}

HRESULT veyConsole::InvalidateDeviceObjects()
{
    if (font)
        font->InvalidateDeviceObjects();
    if (!background)
        return S_OK;
    background->InvalidateDeviceObjects();
    return S_OK;
}

void veyConsole::BuildBackground()
{
    // Comes before the guard, so the console ends up closed even when there is nothing to build.
    open = false;
    if (!engine || !background)
        return;
    screenWidth = engine->FractionToScreenX(1.0f);
    const float height = engine->FractionToScreenY(1.0f);
    // With heightFraction 0.5 and a screen height of 768, the quad spans y 384 to 768.
    quadBottom = height - height * heightFraction;
    const D3DCOLOR color = PackColor(transparency * 255.0f, 255.0f, 255.0f, 255.0f);
    // Strip order: upper left, upper right, lower left, lower right. These four vertices make the
    // two triangles passed to Create.
    veyVertex quad[4];
    MakeVertex(&quad[0], color, 0.0f, height, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f);
    MakeVertex(&quad[1], color, screenWidth, height, 1.0f, 0.0f, 0.0f, -1.0f, 1.0f, 0.0f);
    MakeVertex(&quad[2], color, 0.0f, quadBottom, 1.0f, 0.0f, 0.0f, -1.0f, 0.0f, 1.0f);
    MakeVertex(&quad[3], color, screenWidth, quadBottom, 1.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f);
    background->Release();
    background->SetUsage(D3DUSAGE_WRITEONLY);
    background->SetPrimitiveType(D3DPT_TRIANGLESTRIP);
    background->Create(4, 2, quad);
}

bool veyConsole::Toggle()
{
    open = !open;
    return open;
}

// Without an engine the clock reads 0, so lines can be printed before Initialize.
DWORD veyConsole::Now() const
{
    return engine ? engine->GetTimer().GetMilliseconds() : 0;
}

void veyConsole::Print(const char* text, D3DCOLOR color)
{
    if (!text || !*text)
        return;
    Print(std::string(text), color, 0);
}

void veyConsole::Print(const std::string& text, D3DCOLOR color, int offsetMs)
{
    if (text.empty())
        return;
    // One line goes for each line added, so the size stays at the limit once reached. A limit of
    // 0, the value before Initialize, still keeps the newest line.
    if (!lines.empty() && lines.size() >= scrollbackLimit)
        lines.pop_front();
    // A negative offset works through unsigned wrap: clock 5000 and offset -1000 give 4000. A
    // positive one prolongs the display of recent lines: 2000 keeps the line for 5000 ms instead
    // of 3000.
    lines.emplace_back(color, text, Now() + (DWORD)offsetMs);
}

void veyConsole::Printf(D3DCOLOR color, const char* format, ...)
{
    char buffer[kPrintfLimit + 1];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    Print(buffer, color);
}

void veyConsole::PrintBanner()
{
    Print(kBanner, ColorInfo);
}

void veyConsole::ClearLines()
{
    lines.clear();
    scroll = 0;
    maxScroll = 0;
}

bool veyConsole::OnKey(DWORD code, bool isCharacter)
{
    // Tested before the open state, since this is the one key a closed console reacts to.
    if (code == activatorKey) {
        open = !open;
        return true;
    }
    if (!open)
        return false;
    if (isCharacter) {
        // Codes below 32 are swallowed without being inserted: Backspace and Return also arrive as
        // characters, but their key-down does the work below. The caret must stay within 0 and the
        // input's length for the insert to be valid.
        if (input.size() < inputLimit && code >= 32 && code <= 255) {
            input.insert(input.begin() + caret, (char)code);
            ++caret;
        }
        return true;
    }
    const int length = (int)input.size();
    switch (code) {
    case VK_BACK:
        if (caret > 0) {
            input.erase((size_t)caret - 1, 1);
            --caret;
        }
        break;
    case VK_RETURN:
        if (!input.empty()) {
            // True when a key arrives while a command is still executing; the typed line is then
            // kept so it can be sent again.
            if (running) {
                Print(std::string("Please wait..."), ColorWait, 0);
            } else {
                // The command may print, clear or reopen; it runs on a copy of the line.
                std::string line = input;
                Execute(line);
                // Cleared only after the command returns, so text the command itself put into the
                // input line goes too.
                input.clear();
                caret = 0;
            }
        }
        break;
    case VK_ESCAPE:
        open = false;
        break;
    // Scroll counts lines back from the newest: 0 shows the latest, maxScroll the oldest. The
    // range is the one found by the last open draw.
    case VK_PRIOR:
        scroll = maxScroll;
        break;
    case VK_NEXT:
        scroll = 0;
        break;
    case VK_END:
        caret = length;
        break;
    case VK_HOME:
        caret = 0;
        break;
    case VK_LEFT:
        if (caret > 0)
            --caret;
        break;
    case VK_UP:
        if (scroll < maxScroll)
            ++scroll;
        break;
    case VK_RIGHT:
        if (caret < length)
            ++caret;
        break;
    case VK_DOWN:
        if (scroll > 0)
            --scroll;
        break;
    case VK_DELETE:
        if (caret < length)
            input.erase((size_t)caret, 1);
        break;
    default:
        break;
    }
    // Any other key-down is taken too while the console stays open. One that closed it, such as
    // Escape or a Return that ran "down", gives false.
    return open;
}

void veyConsole::InsertText(const std::string& text)
{
    // The caret stays in front of the pasted text. Overflow is cut from the end of the whole line:
    // with 58 characters, the caret at 0 and five pasted, the paste survives and the last three
    // old characters go.
    input.insert((size_t)caret, text);
    if (input.size() > inputLimit)
        input.resize(inputLimit);
    if (caret > (int)input.size())
        caret = (int)input.size();
}

void veyConsole::Execute(const std::string& commandLine)
{
    // Restored rather than cleared, so that a file's lines do not end the running state of
    // the command line that executes the file.
    const bool wasRunning = running;
    running = true;

    // Only the first blank splits, so "save my log.txt" gives the command "save" and the path "my
    // log.txt".
    const size_t blank = commandLine.find(' ');
    const std::string command = commandLine.substr(0, blank);
    const std::string arguments = blank == std::string::npos ? std::string() : commandLine.substr(blank + 1);

    // Built-in names win: a registered command of the same name is not reached from here.
    if (SameName(command, "down")) {
        open = false;
    } else if (SameName(command, "up")) {
        open = true;
    } else if (SameName(command, "help")) {
        PrintBanner();
    } else if (SameName(command, "quit")) {
        if (engine)
            engine->Quit();
    } else if (SameName(command, "texture")) {
        if (engine)
            engine->PrintTextureMemory();
    } else if (SameName(command, "sound")) {
        if (engine)
            engine->GetSound().PrintVersion();
    } else if (SameName(command, "wire")) {
        if (engine)
            engine->SetFillMode(D3DFILL_WIREFRAME);
    } else if (SameName(command, "solid")) {
        if (engine)
            engine->SetFillMode(D3DFILL_SOLID);
    } else if (SameName(command, "save")) {
        if (!arguments.empty() && !SaveLines(arguments.c_str()))
            Printf(ColorInfo, "Failed writing to file: %s", arguments.c_str());
    } else if (SameName(command, "exec")) {
        if (!arguments.empty() && !ExecuteFile(arguments.c_str()))
            Printf(ColorInfo, "Failed opening file: %s", arguments.c_str());
    } else if (SameName(command, "echo")) {
        Print(arguments, ColorPlain, 0);
    } else if (!DispatchRegisteredCommand(command, arguments)) {
        Printf(ColorUnknown, "Invalid command: %s(%s)", command.c_str(), arguments.c_str());
    }

    running = wasRunning;
}

bool veyConsole::DispatchRegisteredCommand(const std::string& command, const std::string& arguments)
{
    if (commands.GetCount() == 0)
        return false;
    const std::vector<double> values = ParseArguments(arguments);
    const size_t count = values.size();
    auto value = [&values](size_t i) { return i < values.size() ? values[i] : 0.0; };

    bool called = false;
    // The loop goes on after a match, so every entry with this name and a fitting count is called.
    // With "set" registered as Int1 and Int3, "set 1 2 3" reaches only the second. The next node
    // is read after the hook returns, so the current node has to stay valid during the call.
    for (auto* node = commands.GetHead(); node; node = node->next) {
        const veyConsoleCommand& entry = node->value;
        if (!SameName(command, entry.name.c_str()) || !KindTakes(entry.kind, count))
            continue;
        // Set before the engine check: a match counts as handled even with no engine to receive
        // it, and Execute then reports no invalid command.
        called = true;
        if (!engine)
            continue;
        const int id = (int)entry.id;
        switch (entry.kind) {
        case ConsoleCommandPlain:
            engine->OnCommand(id);
            break;
        case ConsoleCommandInt1:
        case ConsoleCommandInt2:
        case ConsoleCommandInt3:
            // The hook takes three integers whatever the kind, with 0 for those not given: "2.9"
            // arrives as 2, 0, 0.
            engine->OnCommandInts(id, ToInt(value(0)), count > 1 ? ToInt(value(1)) : 0,
                                  count > 2 ? ToInt(value(2)) : 0);
            break;
        case ConsoleCommandFloat1:
        case ConsoleCommandFloat2:
        case ConsoleCommandFloat3:
            engine->OnCommandFloats(id, (float)value(0), count > 1 ? (float)value(1) : 0.0f,
                                    count > 2 ? (float)value(2) : 0.0f);
            break;
        case ConsoleCommandText:
            // Passes the text as typed, blanks included, not the parsed numbers.
            engine->OnCommandText(id, arguments);
            break;
        default:
            break;
        }
    }
    return called;
}

void veyConsole::RegisterCommand(const char* name, DWORD id, DWORD kind)
{
    // Duplicates are accepted and a null name is stored as empty.
    commands.PushBack(veyConsoleCommand{kind, name ? name : "", id});
}

bool veyConsole::UnregisterCommand(const char* name)
{
    if (!name)
        return false;
    for (auto* node = commands.GetHead(); node; node = node->next) {
        if (SameName(node->value.name, name)) {
            // Removes the first match only; further entries of that name need further calls.
            // Returning at once keeps the loop from stepping on from a removed node.
            commands.Remove(node);
            return true;
        }
    }
    return false;
}

bool veyConsole::SaveLines(const char* path)
{
    std::string text;
    for (const veyConsoleLine& line : lines) {
        text += line.text;
        text += '\n';
    }
    return WriteWholeFile(path, text.data(), (DWORD)text.size());
}

bool veyConsole::ExecuteFile(const char* path)
{
    // The depth counts the files now running, so sixteen may be nested and the seventeenth is
    // refused before it is read.
    if (execDepth >= ExecDepthLimit) {
        Printf(ColorInfo, "Exec files nest too deeply: %s", path);
        return false;
    }
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;

    // Line by line as typed; the piece after the last line break is a line too, so a file
    // ending in a line break gives one empty line at its end.
    std::vector<std::string> fileLines;
    // All lines are split off before the first one runs, so a command that overwrites this file
    // does not change what is executed.
    std::string current;
    for (BYTE byte : bytes) {
        if (byte == '\n') {
            if (!current.empty() && current.back() == '\r')
                current.pop_back();
            fileLines.push_back(current);
            current.clear();
        } else if (current.size() < kExecLineLimit) {
            current += (char)byte;
        }
    }
    if (!current.empty() && current.back() == '\r')
        current.pop_back();
    fileLines.push_back(current);

    // Reset only by the outermost file; nested files draw on the same line count.
    if (execDepth == 0)
        execLines = 0;
    ++execDepth;
    for (const std::string& line : fileLines) {
        // After 4096 lines the next one prints the message and moves the count to 4097. The files
        // further out then find it above the limit and stop without repeating the message.
        if (execLines == ExecLineLimit) {
            Printf(ColorInfo, "Exec files run too many lines: %s", path);
            ++execLines;
        }
        if (execLines > ExecLineLimit)
            break;
        ++execLines;
        Execute(line);
    }
    --execDepth;
    // Means that the file was read, not that its commands succeeded or that all its lines ran.
    return true;
}

float veyConsole::GetLineHeight() const
{
    return font ? font->GetHeight(1.5f) : 0.0f;
}

int veyConsole::GetVisibleLineCount() const
{
    const float lineHeight = GetLineHeight();
    if (lineHeight <= 0.0f)
        return 0;
    // One row is given up for the input line. At a line height of 40, 512 / 40 is 12.8, cut to 12,
    // leaving 11 lines.
    return (int)(kHalfScreen / lineHeight) - 1;
}

void veyConsole::UpdateScrollRange()
{
    const int visible = GetVisibleLineCount();
    const int count = (int)lines.size();
    // With 30 lines and 11 visible, the view can move back by 19.
    maxScroll = count > visible ? count - visible : 0;
    // Lines may have gone (cleared, or dropped off the scrollback) since the last draw.
    if (scroll > maxScroll)
        scroll = maxScroll;
    if (scroll < 0)
        scroll = 0;
}

HRESULT veyConsole::Render()
{
    if (!engine || !font)
        return S_OK;
    const float lineHeight = GetLineHeight();

    if (open) {
        // The caret pulses: its alpha climbs past 255, drops to 100 and climbs again. It advances
        // only while the console is open.
        caretAlpha += (float)engine->GetTimer().Scale(255.0f);
        if (caretAlpha > 255.0f)
            caretAlpha = 100.0f;
        engine->GetCamera().ResetWorldMatrix();
        if (background) {
            background->SetTexture(backgroundTexture);
            background->Draw();
        }

        // Has to precede the index arithmetic, because lines may have been printed since the last
        // draw.
        UpdateScrollRange();
        const int visible = GetVisibleLineCount();
        const int count = (int)lines.size();
        // For 30 lines and 11 visible, scroll 0 draws indices 19 to 29 and scroll 5 draws 14 to
        // 24.
        const int first = maxScroll - scroll;
        const int end = count < visible ? count : first + visible;
        float y = kTopLineY;
        for (int i = first; i < end && i < count; ++i) {
            if (i >= 0)
                DrawAndGetRight(*font, kLineX, y, lines[(size_t)i].color, lines[(size_t)i].text.c_str());
            y -= lineHeight;
        }
        DrawInputLine(lineHeight);
    } else if (showRecentLines) {
        const DWORD now = Now();
        float y = kTopLineY;
        // Skipped lines take no row, so the recent ones close up at the top. The whole scrollback
        // is walked because print offsets can leave the stamps out of order.
        for (const veyConsoleLine& line : lines) {
            // Signed, so that the clock's wrap and a stamp ahead of the clock count as recent.
            if ((int)(now - line.time) > (int)RecentLineMs)
                continue;
            DrawAndGetRight(*font, kLineX, y, line.color, line.text.c_str());
            y -= lineHeight;
        }
    }
    DrawFrameRate();
    return S_OK;
}

void veyConsole::DrawInputLine(float lineHeight)
{
    const float y = kHalfScreen + lineHeight;
    DrawAndGetRight(*font, 0.0f, y, ColorPrompt, scroll != 0 ? "^" : ">");
    // substr throws when its start lies past the end, so the caret is clamped first.
    if (caret > (int)input.size())
        caret = (int)input.size();
    const std::string before = input.substr(0, (size_t)caret);
    const std::string after = input.substr((size_t)caret);
    // The line is drawn in two pieces so that the right edge of the first gives the caret's x
    // position.
    const float edge = DrawAndGetRight(*font, kInputX, y, textColor, before.c_str());
    // Puts the pulsing alpha over the prompt's colour: 100 is 0x64, giving 0x6400FF00. Render
    // keeps the value at 255 or less, so it fits the top byte.
    const D3DCOLOR caretColor = ((DWORD)caretAlpha << 24) | (ColorPrompt & 0x00FFFFFF);
    DrawAndGetRight(*font, edge, y - 1.0f, caretColor, "_");
    DrawAndGetRight(*font, edge, y, textColor, after.c_str());
}

void veyConsole::DrawFrameRate()
{
    // Relies on Render having checked the engine and font.
    if (!engine->GetShowFPS())
        return;
    const veyTimer& timer = engine->GetTimer();
    RECT extent{0, 0, 0, 0};
    font->Printf(extent, 1100.0f, 1020.0f, ColorPlain, "%.0f/%.0f", timer.GetFPS(), timer.GetUpdatesPerSecond());
}

} // namespace VEY
