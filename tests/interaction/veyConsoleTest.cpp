/*
 * Drives the console through printing, commands, key input, scrolling, script files and drawing.
 * The fixture sets it up on an engine that lists the command hooks it receives and draws on a
 * recording device, with a clock that moves only when a test advances it. Input reaches the
 * console through OnKey, InsertText or Execute; results are read back from the scrollback, the
 * hook list or the recorded device calls. Those two lists and the scrollback grow until cleared,
 * so tests clear them before the step they measure. Script and save files have relative names, so
 * those tests hold a ScopedTempDir while they use them.
 */
#include "vey/interaction/veyConsole.h"

#include "platform/window/window.h"
#include "tests/interaction/veyGuiTestSupport.h"
#include "tests/support/veyTestSupport.h"
#include "vey/graphics/veyFont.h"
#include "vey/graphics/veyVertexBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace VEY;
using VEY::Test::ReadFileText;
using VEY::Test::RecordingHookEngine;
using VEY::Test::ScopedTempDir;
using VEY::Test::WriteFileText;

namespace {

typedef std::vector<std::string> Texts;

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { Start(200, 96); }

    // May be called again within a test to change the line limit or the activator key. Tests that
    // need empty lines or empty input afterwards clear them themselves.
    void Start(DWORD limit, DWORD key)
    {
        console().Initialize(&rig.engine, 0xFF000000, limit, key, 0.75f);
        ticks = 0;
        // At 1000 ticks per second one tick is a millisecond. The lambda reads the fixture's
        // counter at each call, so changing ticks is enough to move the time.
        rig.engine.timer = veyTimer(1000, [this] { return ticks; });
    }

    veyConsole& console() { return rig.engine.console; }
    // Copies the texts only, oldest first; colours and times have to be read from GetLines.
    std::vector<std::string> Printed() const
    {
        std::vector<std::string> out;
        for (const veyConsoleLine& line : rig.engine.console.GetLines())
            out.push_back(line.text);
        return out;
    }
    void Type(const std::string& text)
    {
        // The cast keeps characters above 127 positive; a negative char would turn into a huge key
        // code.
        for (char c : text)
            console().OnKey((unsigned char)c, true);
    }
    void Enter(const std::string& text)
    {
        Type(text);
        // Enter goes in as a key, not as character 13, which the input line would refuse as being
        // below 32.
        console().OnKey(VK_RETURN, false);
    }
    // Advances the engine's millisecond clock by one frame of `ms`.
    void Advance(LONGLONG ms)
    {
        // The counter moves before Update, which is when the timer takes in the new time.
        ticks += ms;
        rig.engine.timer.Update();
    }

    // The 640 by 480 screen fixes the numbers that the background test expects.
    RecordingHookEngine rig{640, 480};
    LONGLONG ticks = 0;
};

} // namespace

TEST_F(ConsoleTest, TheScrollbackKeepsItsLimitAndIgnoresEmptyText)
{
    for (int i = 1; i <= 201; ++i)
        console().Print(("line " + std::to_string(i)).c_str(), 0xFFFFFFFF);
    ASSERT_EQ(console().GetLines().size(), 200u);
    EXPECT_EQ(console().GetLines().front().text, "line 2");
    EXPECT_EQ(console().GetLines().back().text, "line 201");
    console().Print("", 0xFFFF0000);
    console().Print(std::string(), 0xFFFF0000, 0);
    EXPECT_EQ(console().GetLines().size(), 200u);

    // A limit of 0 keeps the newest line only.
    Start(0, 96);
    // Takes away the lines held from the first half, so that only "a" and "b" put the new limit to
    // the test.
    console().ClearLines();
    console().Print("a", 0xFFFFFFFF);
    console().Print("b", 0xFFFFFFFF);
    EXPECT_EQ(Printed(), (Texts{"b"}));
}

TEST_F(ConsoleTest, LinesKeepTheirColourAndTheClockWithItsOffset)
{
    Advance(1500);
    // Read from the engine rather than written as 1500, so the test compares stamps with the clock
    // the console uses.
    const DWORD now = rig.engine.GetTimer().GetMilliseconds();
    console().Print("plain", 0xFF00FF00);
    console().Print(std::string("later"), 0xFFFF0000, 250);
    console().Printf(0xFF0000FF, "%d/%s", 7, "x");
    ASSERT_EQ(console().GetLines().size(), 3u);
    EXPECT_EQ(console().GetLines()[0].color, 0xFF00FF00u);
    EXPECT_EQ(console().GetLines()[0].time, now);
    // The offset is added to the clock at the time of printing: a line printed now with 250 is
    // stamped 250 ms ahead.
    EXPECT_EQ(console().GetLines()[1].time, now + 250);
    EXPECT_EQ(console().GetLines()[2].text, "7/x");
    EXPECT_EQ(console().GetLines()[2].color, 0xFF0000FFu);

    // Printf output is cut at 511 characters.
    console().Printf(0xFFFFFFFF, "%s", std::string(700, 'z').c_str());
    EXPECT_EQ(console().GetLines().back().text, std::string(511, 'z'));

    veyConsoleLine stamped(42);
    EXPECT_EQ(stamped.color, 0xFFFFFFFFu);
    EXPECT_TRUE(stamped.text.empty());
    EXPECT_EQ(stamped.time, 42u);
}

TEST_F(ConsoleTest, BuiltInCommands)
{
    // The colour is compared only for rows that print something; the others carry 0 as a filler.
    struct Case {
        const char* line;
        Texts printed;
        D3DCOLOR color;
    } cases[] = {
        {"help", {"VEYConsole v1.3 Release Mode"}, 0xFFFFFFB8},
        {"HeLP", {"VEYConsole v1.3 Release Mode"}, 0xFFFFFFB8},
        {"echo", {}, 0},
        {"echo hello", {"hello"}, 0xFFFFFFFF},
        // Only the first blank after the command is removed.
        {"echo a  b", {"a  b"}, 0xFFFFFFFF},
        {"echo  lead", {" lead"}, 0xFFFFFFFF},
        {"save", {}, 0},
        {"exec", {}, 0},
        {"frobnicate 1 2", {"Invalid command: frobnicate(1 2)"}, 0xFFFFCCCC},
        {"", {"Invalid command: ()"}, 0xFFFFCCCC},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        console().ClearLines();
        console().Execute(c.line);
        EXPECT_EQ(Printed(), c.printed);
        // Calling back() on an empty list is undefined, so rows without output skip the colour.
        if (!c.printed.empty()) {
            EXPECT_EQ(console().GetLines().back().color, c.color);
        }
        // The running state must be down again after every kind of line, unknown commands
        // included, or the next Enter would be told to wait.
        EXPECT_FALSE(console().IsRunning());
    }

    console().Execute("up");
    EXPECT_TRUE(console().IsOpen());
    console().Execute("DOWN");
    EXPECT_FALSE(console().IsOpen());

    rig.ClearCalls();
    console().Execute("wire");
    console().Execute("solid");
    std::vector<DWORD> fills;
    // Other render states may be set as well, so only the fill mode is picked out: 2 is
    // D3DFILL_WIREFRAME and 3 is D3DFILL_SOLID.
    for (const D3D9RecordedCall& call : rig.Calls("SetRenderState"))
        if (call.args[0] == D3DRS_FILLMODE)
            fills.push_back((DWORD)call.args[1]);
    EXPECT_EQ(fills, (std::vector<DWORD>{2, 3}));

    console().ClearLines();
    console().Execute("texture");
    ASSERT_EQ(console().GetLines().size(), 1u);
    // Finding the text at position 0 with rfind is a prefix test; the figure after it is left
    // open.
    EXPECT_EQ(console().GetLines()[0].text.rfind("Texture Memory: ", 0), 0u);
    EXPECT_EQ(console().GetLines()[0].color, 0xFFFFFFB8u);

    EXPECT_FALSE(rig.engine.IsQuitting());
    // Quitting only raises a flag on the engine, which is why the test can go on and read it.
    console().Execute("Quit");
    EXPECT_TRUE(rig.engine.IsQuitting());
}

TEST_F(ConsoleTest, RegisteredCommandsTakeTheirArgumentCounts)
{
    // The number after the name is the id handed to the hook, and the last argument is the kind,
    // which decides the hook called and the arguments accepted. One name may be registered under
    // several kinds.
    console().RegisterCommand("one", 1, ConsoleCommandInt1);
    console().RegisterCommand("three", 3, ConsoleCommandInt3);
    console().RegisterCommand("move", 4, ConsoleCommandFloat1);
    console().RegisterCommand("MOVE", 5, ConsoleCommandFloat2);
    console().RegisterCommand("say", 7, ConsoleCommandText);
    console().RegisterCommand("ping", 8, ConsoleCommandPlain);
    console().RegisterCommand("help", 9, ConsoleCommandPlain);
    console().RegisterCommand("odd", 10, 8);

    // Hook entries read "kind id:arguments", with unused numbers given as 0. Integers are cut
    // toward zero, so 2.9 gives 2 and -2.9 gives -2, and a word gives 0. For "move" the argument
    // count picks the entry: one number runs id 4, two run id 5, and three fit neither, so the
    // line is reported as invalid.
    struct Case {
        const char* line;
        Texts calls;
        Texts printed;
    } cases[] = {
        {"one 5", {"ints 1:5,0,0"}, {}},
        {"ONE 2.9", {"ints 1:2,0,0"}, {}},
        {"one -2.9", {"ints 1:-2,0,0"}, {}},
        {"one word", {"ints 1:0,0,0"}, {}},
        {"one  7", {}, {"Invalid command: one( 7)"}},
        {"one 1 2", {}, {"Invalid command: one(1 2)"}},
        {"one", {}, {"Invalid command: one()"}},
        // Two blanks in a row count an empty argument between them.
        {"three 1  2", {"ints 3:1,0,2"}, {}},
        {"three 1 2 3", {"ints 3:1,2,3"}, {}},
        {"move 1.5", {"floats 4:1.5,0,0"}, {}},
        {"move 1.5 -2", {"floats 5:1.5,-2,0"}, {}},
        {"move 1 2 3", {}, {"Invalid command: move(1 2 3)"}},
        {"say hello  world", {"text 7:hello  world"}, {}},
        {"say", {}, {"Invalid command: say()"}},
        {"ping", {"plain 8:"}, {}},
        {"ping a b c d", {"plain 8:"}, {}},
        // A built-in name is found first.
        {"help", {}, {"VEYConsole v1.3 Release Mode"}},
        // A kind above 7 is passed over.
        {"odd 1", {}, {"Invalid command: odd(1)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        console().ClearLines();
        rig.engine.calls.clear();
        console().Execute(c.line);
        EXPECT_EQ(rig.engine.calls, c.calls);
        EXPECT_EQ(Printed(), c.printed);
    }

    // Removal takes the first match without regard to case.
    EXPECT_TRUE(console().UnregisterCommand("Move"));
    rig.engine.calls.clear();
    console().Execute("move 1");
    console().Execute("move 1 2");
    EXPECT_EQ(rig.engine.calls, (Texts{"floats 5:1,2,0"}));
    EXPECT_FALSE(console().UnregisterCommand("nothing"));
}

TEST_F(ConsoleTest, TheSameNameRunsEveryKindThatAcceptsTheLine)
{
    // "go 4" suits all three kinds: the plain one ignores its arguments, the integer one reads 4
    // and the text one takes "4". The hooks run in the order of registration, and the search does
    // not stop at the first match.
    console().RegisterCommand("go", 1, ConsoleCommandPlain);
    console().RegisterCommand("go", 2, ConsoleCommandInt1);
    console().RegisterCommand("go", 3, ConsoleCommandText);
    console().Execute("go 4");
    EXPECT_EQ(rig.engine.calls, (Texts{"plain 1:", "ints 2:4,0,0", "text 3:4"}));
}

TEST_F(ConsoleTest, TheActivatorKeyOpensAndClosesAsKeyOrCharacter)
{
    Start(200, 123);
    EXPECT_FALSE(console().OnKey('a', true)) << "a closed console takes nothing";
    EXPECT_TRUE(console().OnKey(123, false));
    EXPECT_TRUE(console().IsOpen());
    // The left brace is character 123: it closes and is not inserted.
    EXPECT_TRUE(console().OnKey('{', true));
    EXPECT_FALSE(console().IsOpen());
    // On a closed console the same character opens it again, and still leaves nothing in the
    // input.
    EXPECT_TRUE(console().OnKey('{', true));
    EXPECT_TRUE(console().GetInput().empty());
    // Toggle returns the new state: the console was open, so the first call closes it and the
    // second opens it.
    EXPECT_EQ(console().Toggle(), false);
    EXPECT_EQ(console().Toggle(), true);

    // Escape closes and is not taken, so it goes on to the GUI.
    EXPECT_FALSE(console().OnKey(VK_ESCAPE, false));
    EXPECT_FALSE(console().IsOpen());
}

TEST_F(ConsoleTest, EditingTheInputLine)
{
    console().Toggle();
    // Each step works on the text and caret left by the one before, so the order of the rows
    // matters. For example, X typed at caret 2 of "abc" gives "abXc" with the caret at 3.
    struct Step {
        DWORD code;
        bool character;
        const char* input;
        int caret;
    } steps[] = {
        {'a', true, "a", 1},
        {'b', true, "ab", 2},
        {'c', true, "abc", 3},
        {VK_LEFT, false, "abc", 2},
        {'X', true, "abXc", 3},
        {VK_HOME, false, "abXc", 0},
        {VK_LEFT, false, "abXc", 0},
        {VK_BACK, false, "abXc", 0},
        {VK_DELETE, false, "bXc", 0},
        {VK_END, false, "bXc", 3},
        {VK_RIGHT, false, "bXc", 3},
        {VK_DELETE, false, "bXc", 3},
        {VK_BACK, false, "bX", 2},
        // Characters below 32 are refused; a character is taken all the same.
        {9, true, "bX", 2},
        {'q', false, "bX", 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.code));
        // An open console takes these keys even when they change nothing, such as Left at the
        // start or Delete at the end.
        EXPECT_TRUE(console().OnKey(s.code, s.character));
        EXPECT_EQ(console().GetInput(), s.input);
        EXPECT_EQ(console().GetCaret(), s.caret);
    }

    console().OnKey(VK_END, false);
    // "bX" is already there, so only 58 of the 70 characters fit under the limit of 60.
    Type(std::string(70, 'm'));
    EXPECT_EQ(console().GetInput().size(), 60u);

    // Enter runs the line and empties it.
    console().OnKey(VK_HOME, false);
    for (int i = 0; i < 60; ++i)
        console().OnKey(VK_DELETE, false);
    console().ClearLines();
    Enter("echo hi");
    EXPECT_EQ(Printed(), (Texts{"hi"}));
    EXPECT_TRUE(console().GetInput().empty());
    EXPECT_EQ(console().GetCaret(), 0);
    // Enter on an empty line does nothing.
    console().OnKey(VK_RETURN, false);
    EXPECT_EQ(Printed(), (Texts{"hi"}));
}

TEST_F(ConsoleTest, EnterWhileALineRunsAsksToWait)
{
    console().Toggle();
    console().RegisterCommand("slow", 1, ConsoleCommandPlain);
    // The hook presses Enter while the first Enter is still being handled, so the console is
    // entered again with a command running. It must answer with a message and not start another
    // line.
    rig.engine.then = [this] { console().OnKey(VK_RETURN, false); };
    Enter("slow");
    EXPECT_EQ(Printed(), (Texts{"Please wait..."}));
    EXPECT_EQ(console().GetLines().back().color, 0xFFFFFFCEu);
    EXPECT_TRUE(console().GetInput().empty());
    EXPECT_FALSE(console().IsRunning());
}

TEST_F(ConsoleTest, PasteInsertsAtTheCaretAndCutsToTheLimit)
{
    // The console is still closed: pasting does not need it open. The 100 characters are cut to 60
    // and the caret stays in front of them.
    console().InsertText(std::string(100, 'p'));
    EXPECT_EQ(console().GetInput(), std::string(60, 'p'));
    EXPECT_EQ(console().GetCaret(), 0);

    Start(200, 96);
    console().Toggle();
    // Clears what the first paste may have left, up to the full 60 characters, so that "ad" starts
    // from an empty line.
    for (int i = 0; i < 60; ++i)
        console().OnKey(VK_DELETE, false);
    Type("ad");
    console().OnKey(VK_LEFT, false);
    // The caret stands at 1, between "a" and "d". The paste goes in there and the caret stays at
    // 1, before the new text, unlike typing, which moves it on.
    console().InsertText("bc\x01");
    // The literal is split because "d" is a hex digit and would otherwise become part of the \x01
    // escape.
    EXPECT_EQ(console().GetInput(), "abc\x01" "d") << "pasted text is not filtered";
    EXPECT_EQ(console().GetCaret(), 1);
}

TEST_F(ConsoleTest, ScrollingStaysWithinTheLinesHeld)
{
    // 25 points: lines 37.5 high, 12 of them on the upper half.
    EXPECT_FLOAT_EQ(console().GetLineHeight(), 37.5f);
    EXPECT_EQ(console().GetVisibleLineCount(), 12);
    for (int i = 0; i < 20; ++i)
        console().Print(("l" + std::to_string(i)).c_str(), 0xFFFFFFFF);
    console().Toggle();
    console().Render();
    // 20 lines less the 12 visible leave 8 steps of scrolling.
    EXPECT_EQ(console().GetMaxScroll(), 8);

    // Scroll counts lines up from the newest. Page Up goes straight to the oldest page at 8 and
    // Page Down back to 0, and further steps at either end stay where they are.
    struct Step {
        DWORD key;
        int scroll;
    } steps[] = {{VK_UP, 1}, {VK_UP, 2}, {VK_DOWN, 1}, {VK_DOWN, 0}, {VK_DOWN, 0}, {VK_PRIOR, 8},
                 {VK_UP, 8}, {VK_NEXT, 0}};
    for (const Step& s : steps) {
        console().OnKey(s.key, false);
        EXPECT_EQ(console().GetScroll(), s.scroll);
    }

    // Scrolled to the oldest page, then the lines go: the next draw must not reach before
    // the first line that is left.
    console().OnKey(VK_PRIOR, false);
    console().ClearLines();
    console().Print("only", 0xFFFFFFFF);
    console().Render();
    EXPECT_EQ(console().GetScroll(), 0);
    EXPECT_EQ(console().GetMaxScroll(), 0);

    for (int i = 0; i < 30; ++i)
        console().Print("more", 0xFFFFFFFF);
    console().Render();
    console().OnKey(VK_PRIOR, false);
    // "only" and the 30 new lines make 31, less 12 visible gives 19.
    EXPECT_EQ(console().GetScroll(), 19);
    // Cleared while scrolled up, the console cannot scroll into lines it no longer holds.
    console().ClearLines();
    // No draw comes between clearing and these keys, so a maximum left from the last draw must not
    // be used here.
    console().OnKey(VK_UP, false);
    console().OnKey(VK_PRIOR, false);
    EXPECT_EQ(console().GetScroll(), 0);
    // Drawing with no lines at all has to work too.
    console().Render();
}

TEST_F(ConsoleTest, ExecRunsAFileLineByLine)
{
    ScopedTempDir folder;
    // The two line ends differ on purpose of coverage: the printed text must be "one" without a
    // trailing carriage return.
    WriteFileText("script.txt", "echo one\r\necho two\n");
    WriteFileText("nested.txt", "echo before\nexec script.txt\necho after");
    WriteFileText("self.txt", "echo again\nexec SELF.TXT");
    // The line has 405 characters; the expected 249 letters after "echo " show that 254 characters
    // of it are kept.
    WriteFileText("long.txt", "echo " + std::string(400, 'w') + "\necho next");

    struct Case {
        const char* line;
        Texts printed;
    } cases[] = {
        // A final line break leaves one empty line, which is an unknown command.
        {"exec script.txt", {"one", "two", "Invalid command: ()"}},
        {"exec nested.txt", {"before", "one", "two", "Invalid command: ()", "after"}},
        {"exec missing.txt", {"Failed opening file: missing.txt"}},
        // The rest of an overlong line is dropped; reading goes on with the next line.
        {"exec long.txt", {std::string(249, 'w'), "next"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        console().ClearLines();
        console().Execute(c.line);
        EXPECT_EQ(Printed(), c.printed);
    }

    // A file that executes itself ends at the nesting limit instead of the stack's end.
    Start(1000, 96);
    console().ClearLines();
    console().Execute("exec self.txt");
    const Texts lines = Printed();
    size_t agains = 0;
    // The comparison adds 1 for each match and 0 otherwise.
    for (const std::string& line : lines)
        agains += line == "again";
    EXPECT_EQ(agains, (size_t)veyConsole::ExecDepthLimit);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Exec files nest too deeply: SELF.TXT"), lines.end());
    EXPECT_FALSE(console().IsRunning());
}

TEST_F(ConsoleTest, ExecFilesThatRunThemselvesTwiceEndAtTheLineLimit)
{
    // Each level runs the file twice: without a bound on all the lines, 2^16 files.
    ScopedTempDir folder;
    WriteFileText("twice.txt", "echo again\nexec twice.txt\nexec twice.txt");
    // The scrollback must hold all the output, or the counts below would cover just its tail.
    Start(200000, 96);
    console().Execute("exec twice.txt");
    const Texts lines = Printed();
    size_t agains = 0;
    size_t stops = 0;
    for (const std::string& line : lines) {
        agains += line == "again";
        stops += line == "Exec files run too many lines: twice.txt";
    }
    // A count above the depth limit shows that files went on running after the deepest level was
    // reached, so the nesting limit alone does not end this script.
    EXPECT_GT(agains, (size_t)veyConsole::ExecDepthLimit);
    EXPECT_LE(agains, (size_t)veyConsole::ExecLineLimit);
    // The message appears once, although many files are still open when the limit is reached; they
    // must all end without repeating it.
    EXPECT_EQ(stops, 1u);
    EXPECT_FALSE(console().IsRunning());
}

TEST_F(ConsoleTest, SaveWritesTheTextsOldestFirst)
{
    ScopedTempDir folder;
    console().Print("first &2red", 0xFFFF0000);
    console().Print("second", 0xFFFFFFFF);
    console().Execute("save saved.txt");
    // Colour codes such as "&2" are written as they were printed, and each text ends with a line
    // break; colours and times are not saved.
    EXPECT_EQ(ReadFileText("saved.txt"), "first &2red\nsecond\n");

    console().Execute("save no/such/folder/x.txt");
    EXPECT_EQ(console().GetLines().back().text, "Failed writing to file: no/such/folder/x.txt");
    EXPECT_EQ(console().GetLines().back().color, 0xFFFFFFB8u);
}

TEST_F(ConsoleTest, TheBackgroundCoversTheUpperHalfAndAResetClosesTheConsole)
{
    // Opened first, so that finding it closed after the restore means something.
    console().Toggle();
    ASSERT_EQ(console().RestoreDeviceObjects(), S_OK);
    EXPECT_FALSE(console().IsOpen());

    // Makes the first stream recorded below belong to this draw, whose first quad is the
    // background.
    rig.ClearCalls();
    console().Toggle();
    console().SetBackgroundTexture(-1);
    console().Render();
    auto streams = rig.Calls("SetStreamSource");
    ASSERT_FALSE(streams.empty());
    // The record keeps pointers as integers. The cast back is valid only while the console still
    // holds that buffer.
    auto* buffer = reinterpret_cast<IDirect3DVertexBuffer9*>(streams.front().args[1]);
    void* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    veyVertex quad[4];
    std::memcpy(quad, data, sizeof(quad));
    buffer->Unlock();
    // Each row is x, y, u, v. Here y grows upward, so the upper half runs from 240 to 480, and v
    // is 0 at the top edge.
    const float expected[4][4] = {{0, 480, 0, 0}, {640, 480, 1, 0}, {0, 240, 0, 1}, {640, 240, 1, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(quad[i].x, expected[i][0]);
        EXPECT_FLOAT_EQ(quad[i].y, expected[i][1]);
        EXPECT_FLOAT_EQ(quad[i].z, 1.0f);
        EXPECT_FLOAT_EQ(quad[i].u, expected[i][2]);
        EXPECT_FLOAT_EQ(quad[i].v, expected[i][3]);
        // 0.75 opacity: alpha 191 on white.
        EXPECT_EQ(quad[i].diffuse, 0xBFFFFFFFu);
    }
}

namespace {

// The colours of the glyph vertices the font drew last.
std::vector<D3DCOLOR> LastGlyphColors(veyFont& font, size_t glyphs)
{
    std::vector<D3DCOLOR> colors;
    void* data = nullptr;
    IDirect3DVertexBuffer9* buffer = font.GetVertexBuffer();
    // An empty result makes the caller's comparison fail cleanly instead of reading through a null
    // pointer.
    if (!buffer || FAILED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)))
        return colors;
    const auto* vertices = static_cast<const veyFontVertex*>(data);
    // Each glyph takes six vertices, so every sixth one gives a glyph's colour. The count must not
    // exceed the glyphs the buffer holds.
    for (size_t i = 0; i < glyphs; ++i)
        colors.push_back(vertices[i * 6].diffuse);
    buffer->Unlock();
    return colors;
}

} // namespace

TEST_F(ConsoleTest, AClosedConsoleShowsRecentLinesInTheirColoursForThreeSeconds)
{
    ASSERT_NE(console().GetFont(), nullptr);
    ASSERT_TRUE(console().GetFont()->IsCreated());
    console().SetShowRecentLines(true);
    Advance(100);
    // A line's own colour, switched by its codes; "&0" goes back to the line's colour.
    console().Print("A&2B&0C", 0xFF00FF00);

    // The advances add up: the line is drawn at ages 0, 2900, 3000 and 3050 ms. It is still shown
    // at exactly 3000 and gone at 3050.
    struct Step {
        LONGLONG advance;
        bool shown;
    } steps[] = {{0, true}, {2900, true}, {100, true}, {50, false}};
    for (const Step& s : steps) {
        Advance(s.advance);
        rig.ClearCalls();
        console().Render();
        EXPECT_EQ(!rig.Calls("DrawPrimitive").empty(), s.shown) << rig.engine.GetTimer().GetMilliseconds();
        if (s.shown) {
            // Only three glyphs are expected, as the codes are not drawn: A in the line's green, B
            // in red, C in green again.
            EXPECT_EQ(LastGlyphColors(*console().GetFont(), 3),
                      (std::vector<D3DCOLOR>{0xFF00FF00, 0xFFFF0000, 0xFF00FF00}));
        }
    }

    // Without the setting a closed console draws nothing.
    console().SetShowRecentLines(false);
    // A fresh line, so that its age cannot be the reason why nothing is drawn.
    console().Print("new", 0xFFFFFFFF);
    rig.ClearCalls();
    console().Render();
    EXPECT_TRUE(rig.Calls("DrawPrimitive").empty());
}
