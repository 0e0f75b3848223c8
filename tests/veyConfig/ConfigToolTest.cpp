/*
 * Drives the tool through the dialog control model on a fake machine and checks what it shows,
 * which boxes it raises and what it writes to vey.cfg. A test first arranges the machine and the
 * file, because the tool reads both when it starts, then starts it, acts as the user and closes
 * the dialog by Exit, Launch or the close box where saving matters. Tests that loop over cases
 * drop the tool between passes and restore whatever the previous case changed. The device tests at
 * the end add an Xvfb display, since the window handed to the test device is a real one.
 */
#include "tests/veyConfig/ConfigToolFixture.h"
#include "tests/support/veyTestPrograms.h"
#include "vey/core/veyIniFile.h"

#include <gtest/gtest.h>

#include <functional>

using namespace VEY;
using namespace VEY::Test;

namespace {

// In list order, which is not the mode index. These four carry the indices 1, 3, 4 and 6, so
// choosing position 2, 1024x768@85hz, saves ResIndex=2 but Resolution=4.
const std::vector<std::string> kX8Modes{"800x600@60hz", "1024x768@60hz", "1024x768@85hz", "1280x1024@60hz"};
// Only 800x600@60hz is also in the list above, so it is the one selection that can survive a
// change between the two formats. Here its mode index is 0, there it is 1.
const std::vector<std::string> kX1Modes{"800x600@60hz", "800x600@75hz", "1600x1200@60hz"};
const std::vector<std::string> kAllFormats{"32-bit X8, X8", "32-bit X8, A8", "16-bit X1, X1", "16-bit X1, A1",
                                           "16-bit"};

// Opens the file anew on each call, so it sees what the tool has just saved. The marker text tells
// an absent key from one stored with some other value.
std::string Key(const char* name, const char* missing = "(missing)")
{
    char value[256];
    veyIniFile config("./vey.cfg");
    config.GetString(value, sizeof(value), "VEY", name, missing);
    return value;
}

// Checks only the keys it is given and goes on after a mismatch, so one run reports each wrong
// key.
void ExpectKeys(const std::vector<std::pair<const char*, const char*>>& keys, const char* why)
{
    for (const auto& key : keys)
        EXPECT_EQ(Key(key.first), key.second) << key.first << " (" << why << ")";
}

} // namespace

TEST_F(ConfigToolModel, FirstStartWithoutAFileShowsTheDefaults)
{
    ASSERT_TRUE(StartTool());
    char caption[128] = {};
    GetWindowTextA(Window(), caption, sizeof(caption));
    EXPECT_STREQ(caption, "Kestrivane VEY Configuration Utility");
    char status[128] = {};
    GetDlgItemTextA(Window(), kStatusId, status, sizeof(status));
    EXPECT_STREQ(status, kProductLine);
    EXPECT_NE(SendMessageA(Window(), WM_GETICON, ICON_BIG, 0), 0);

    EXPECT_EQ(Texts(kAdapterId), (std::vector<std::string>{"First display", "Second display"}));
    EXPECT_EQ(Texts(kDeviceTypeId),
              (std::vector<std::string>{"Hardware Rasterizer (HAL)", "Reference Rasterizer (REF)"}));
    // The item data is the D3DDEVTYPE value, which is what the Device key stores: 1 for HAL and 2
    // for REF, while DevIndex stores the list position 0 or 1.
    EXPECT_EQ(Data(kDeviceTypeId, 1), 2);
    EXPECT_EQ(Texts(kFormatId), kAllFormats);
    EXPECT_EQ(Texts(kResolutionId), kX8Modes);
    // The item data is the mode's index among all the adapter's modes of the format.
    std::vector<LONG_PTR> modeIndices;
    for (int i = 0; i < Count(kResolutionId); ++i)
        modeIndices.push_back(Data(kResolutionId, i));
    // The gaps at 0, 2 and 5 are modes of the format that the list leaves out.
    EXPECT_EQ(modeIndices, (std::vector<LONG_PTR>{1, 3, 4, 6}));
    EXPECT_EQ(SelectedText(kResolutionId), "1024x768@85hz");
    EXPECT_EQ(SelectedText(kFilterId), "Bilinear Filter (Good)");
    EXPECT_EQ(Texts(kNetSpeedId), (std::vector<std::string>{"56k Modem (5kbps)", "Cable (5Mbps)", "DSL (144Kbps)",
                                                           "ISDN (15kbps)", "T1 (1.5Mbps)", "T3+ (35Mbps)"}));
    EXPECT_EQ(Selection(kNetSpeedId), 0);

    EXPECT_TRUE(Checked(kFullScreenId));
    EXPECT_TRUE(Checked(kMusicId));
    EXPECT_TRUE(Checked(kSoundEffectsId));
    for (int id : {kShowFpsId, kPureDeviceId, kAntiAliasCheckId, kVSyncId, kHardwareMixingId, kEaxId})
        EXPECT_FALSE(Checked(id)) << id;
    // The two volume sliders are hidden, as checked below, yet they hold values, and these are
    // saved like the others.
    EXPECT_EQ(SliderPos(kMusicVolumeId), 75);
    EXPECT_EQ(SliderPos(kSfxVolumeId), 100);
    EXPECT_EQ(SliderPos(kChannelsId), 32);
    EXPECT_EQ(SendMessageA(Item(kChannelsId), TBM_GETRANGEMIN, 0, 0), 10);
    EXPECT_EQ(SendMessageA(Item(kChannelsId), TBM_GETRANGEMAX, 0, 0), 64);

    EXPECT_TRUE(Enabled(kLaunchId));
    EXPECT_TRUE(Enabled(kPureDeviceId));
    EXPECT_FALSE(Enabled(kEaxId));
    // No anti-aliasing mode on this machine.
    EXPECT_FALSE(Enabled(kAntiAliasCheckId));
    EXPECT_FALSE(Enabled(kAntiAliasListId));
    EXPECT_FALSE(Visible(kTestId));
    EXPECT_FALSE(Visible(kCapsListId));
    EXPECT_FALSE(Visible(kSfxVolumeId));
    EXPECT_FALSE(Visible(kMusicVolumeId));
    // The verdict is the last line of the capabilities list, which is filled even while it is
    // hidden.
    EXPECT_EQ(Lines(kCapsListId).back(), "This device meets all requirements.");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConfigToolModel, SavingTheFirstStartWritesEveryKey)
{
    ASSERT_TRUE(StartTool());
    // The answer has to be queued before the click, because the question is asked and answered
    // while the click is being handled.
    DialogModelQueueAnswer(IDYES);
    Click(kExitId);
    EXPECT_FALSE(tool->GetDialog().IsOpen());
    // Keys ending in Index hold list positions, and their partners hold the value behind the
    // entry: filter position 2 is saved as Filter=1, mode position 2 as Resolution=4. Samples and
    // AAIndex stay unwritten because this machine offers no anti-aliasing entry to take them from.
    ExpectKeys({{"MVol", "75"},      {"SVol", "100"},     {"Channels", "32"},  {"Adapter", "0"},
                {"Device", "1"},     {"Format", "22"},    {"BackBuffer", "22"}, {"UseAA", "0"},
                {"VSync", "0"},      {"Music", "1"},      {"Sound", "1"},      {"HWSound", "0"},
                {"FullScreen", "1"}, {"ShowFPS", "0"},    {"Resolution", "4"}, {"ResIndex", "2"},
                {"FormIndex", "0"},  {"DevIndex", "0"},   {"AdapIndex", "0"},  {"IsSetup", "1"},
                {"HasPure", "0"},    {"DXTN", "3"},       {"Filter", "1"},     {"FiltIndex", "2"},
                {"Connection", "0"}, {"Samples", "(missing)"}, {"AAIndex", "(missing)"}},
               "first start");
}

TEST_F(ConfigToolModel, LoadsEveryKeyAndSavesItBack)
{
    // Multisampling on the 16-bit back buffer with the depth format the game's device gets.
    machine.multiSample = {{{2, D3DFMT_D24X8}, 2}, {{2, D3DFMT_X1R5G5B5}, 3},
                           {{4, D3DFMT_D24X8}, 1}, {{4, D3DFMT_X1R5G5B5}, 1}};
    // Apart from EXE, FullScreen and ResIndex these values differ from those of a first start, so
    // a setting the tool fails to load shows up as its default.
    WriteFileText("vey.cfg", "[VEY]\nEXE=\nAdapIndex=1\nDevIndex=1\nFullScreen=1\nFormIndex=2\nResIndex=2\n"
                             "FiltIndex=0\nShowFPS=1\nHasPure=1\nUseAA=1\nAAIndex=1\nVSync=1\nMusic=0\nSound=0\n"
                             "HWSound=1\nConnection=3\nMVol=20\nSVol=30\nChannels=50\n");
    ASSERT_TRUE(StartTool());
    EXPECT_EQ(Selection(kAdapterId), 1);
    EXPECT_EQ(Selection(kDeviceTypeId), 1);
    EXPECT_EQ(SelectedText(kFormatId), "16-bit X1, X1");
    // The resolution list is that of the stored format.
    EXPECT_EQ(Texts(kResolutionId), kX1Modes);
    // ResIndex=2 means 1600x1200@60hz only in the list of the stored format; in the 32-bit list it
    // would be 1024x768@85hz. The format therefore has to be restored before the resolution.
    EXPECT_EQ(SelectedText(kResolutionId), "1600x1200@60hz");
    EXPECT_EQ(SelectedText(kFilterId), "Anisotropic (Best)");
    EXPECT_EQ(Texts(kAntiAliasListId), (std::vector<std::string>{"2 Samples", "4 Samples"}));
    // AAIndex=1 is the second entry of the list, and Launch saves it below as Samples=4 with both
    // qualities 1.
    EXPECT_EQ(SelectedText(kAntiAliasListId), "4 Samples");
    EXPECT_TRUE(Enabled(kAntiAliasCheckId));
    for (int id : {kShowFpsId, kPureDeviceId, kAntiAliasCheckId, kVSyncId, kHardwareMixingId, kFullScreenId})
        EXPECT_TRUE(Checked(id)) << id;
    EXPECT_FALSE(Checked(kMusicId));
    EXPECT_FALSE(Checked(kSoundEffectsId));
    EXPECT_EQ(SelectedText(kNetSpeedId), "ISDN (15kbps)");
    EXPECT_EQ(SliderPos(kMusicVolumeId), 20);
    EXPECT_EQ(SliderPos(kSfxVolumeId), 30);
    EXPECT_EQ(SliderPos(kChannelsId), 50);

    Click(kLaunchId);
    EXPECT_FALSE(tool->GetDialog().IsOpen());
    ExpectKeys({{"MVol", "20"},      {"SVol", "30"},       {"Channels", "50"},  {"Adapter", "1"},
                {"Device", "2"},     {"Format", "24"},     {"BackBuffer", "24"}, {"UseAA", "1"},
                {"VSync", "1"},      {"Music", "0"},       {"Sound", "0"},      {"HWSound", "1"},
                {"Samples", "4"},    {"Quality1", "1"},    {"Quality2", "1"},   {"AAIndex", "1"},
                {"FullScreen", "1"}, {"ShowFPS", "1"},     {"Resolution", "2"}, {"ResIndex", "2"},
                {"FormIndex", "2"},  {"DevIndex", "1"},    {"AdapIndex", "1"},  {"IsSetup", "1"},
                {"HasPure", "1"},    {"DXTN", "3"},        {"Filter", "3"},     {"FiltIndex", "0"},
                {"Connection", "3"}},
               "stored settings");
    std::vector<DialogModelBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Configuration Successful");
    EXPECT_EQ(boxes[0].type, MB_OK | MB_ICONINFORMATION);
}

TEST_F(ConfigToolModel, StoredIndicesTheMachineNoLongerOffersFallBackToTheFirstEntry)
{
    // Each index lies outside its list: there are two adapters, two device types and four modes,
    // and -1 is below the first format.
    WriteFileText("vey.cfg", "[VEY]\nAdapIndex=5\nDevIndex=9\nFormIndex=-1\nResIndex=40\n");
    ASSERT_TRUE(StartTool());
    EXPECT_EQ(Selection(kAdapterId), 0);
    EXPECT_EQ(Selection(kDeviceTypeId), 0);
    EXPECT_EQ(Selection(kFormatId), 0);
    // The resolution does not go to its first entry but to the mode a first start selects, at
    // position 2.
    EXPECT_EQ(SelectedText(kResolutionId), "1024x768@85hz");
}

TEST_F(ConfigToolModel, StoredFilterAndConnectionOutOfRangeFallBackToTheFirstEntry)
{
    // One past a plausible end, one below the start and one far beyond.
    for (const char* index : {"9", "-1", "100000"}) {
        SCOPED_TRACE(index);
        WriteFileText("vey.cfg", std::string("[VEY]\nEXE=\nFiltIndex=") + index + "\nConnection=" + index + "\n");
        ASSERT_TRUE(StartTool());
        EXPECT_EQ(Selection(kFilterId), 0);
        EXPECT_EQ(Selection(kNetSpeedId), 0);
        // Launch writes the corrected positions back, so the bad indices do not stay in the file.
        Click(kLaunchId);
        // The first filter is the anisotropic one.
        ExpectKeys({{"FiltIndex", "0"}, {"Connection", "0"}, {"Filter", "3"}}, index);
        // The old tool must be gone before the file is rewritten and a new one started; the boxes
        // its Launch left are dropped too.
        tool.reset();
        DialogModelTakeBoxes();
    }
}

TEST_F(ConfigToolModel, AntiAliasingAndThePureDeviceAreSavedOnlyWhenCheckedAndEnabled)
{
    // One stored digit goes to both UseAA and HasPure, and one flag decides whether the machine
    // offers both features, so each case tests the two settings together.
    struct Case {
        const char* what;
        const char* stored;
        bool offered;
        const char* saved;
    } cases[] = {
        {"checked and offered", "1", true, "1"},
        {"checked, not offered", "1", false, "0"},
        {"offered, not checked", "0", true, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds the adapters afresh, since the case that offers nothing clears a capability bit
        // in them.
        machine.adapters = {StandardAdapter("First display"), StandardAdapter("Second display")};
        machine.multiSample.clear();
        if (c.offered) {
            // A level counts only if both the depth format and the back buffer format have it, so
            // two samples need both entries.
            machine.multiSample = {{{2, D3DFMT_D24X8}, 1}, {{2, D3DFMT_X8R8G8B8}, 1}};
        } else {
            // Only the first adapter is changed, as it is the one selected when the file names
            // none.
            for (auto& caps : machine.adapters[0].caps)
                caps.second.DevCaps &= ~(DWORD)D3DDEVCAPS_PUREDEVICE;
        }
        WriteFileText("vey.cfg", std::string("[VEY]\nEXE=\nFullScreen=1\nUseAA=") + c.stored + "\nHasPure=" +
                                     c.stored + "\n");
        ASSERT_TRUE(StartTool());
        // The check mark follows the file even when the box is disabled. With 1 stored and nothing
        // offered, the box is checked but disabled and 0 is saved.
        EXPECT_EQ(Checked(kAntiAliasCheckId), c.stored[0] == '1');
        EXPECT_EQ(Checked(kPureDeviceId), c.stored[0] == '1');
        EXPECT_EQ(Enabled(kAntiAliasCheckId), c.offered);
        EXPECT_EQ(Enabled(kPureDeviceId), c.offered);
        Click(kLaunchId);
        ExpectKeys({{"UseAA", c.saved}, {"HasPure", c.saved}}, c.what);
        tool.reset();
        DialogModelTakeBoxes();
    }
}

TEST_F(ConfigToolModel, EachListChangeRefillsTheListsBelowIt)
{
    // Each action begins from a first start: first adapter, first format, and 1024x768@85hz with
    // mode index 4. The expected fields give the lists after the action and the keys saved on
    // exit.
    struct Case {
        const char* name;
        std::function<void(ConfigToolModel&)> act;
        std::vector<std::string> formats;
        std::vector<std::string> resolutions;
        std::string resolution; // selected, empty for none
        const char* savedFormat;
        const char* savedResolution;
    } cases[] = {
        {"adapter", [](ConfigToolModel& t) { t.Choose(kAdapterId, 1); }, kAllFormats, kX8Modes, "800x600@60hz",
         "22", "1"},
        {"device type", [](ConfigToolModel& t) { t.Choose(kDeviceTypeId, 1); }, kAllFormats, kX8Modes,
         "800x600@60hz", "22", "1"},
        {"format without the mode", [](ConfigToolModel& t) { t.Choose(kFormatId, 2); }, kAllFormats, kX1Modes, "",
         "24", "-1"},
        {"format with the mode",
         [](ConfigToolModel& t) {
             // This mode is in both lists, so it stays selected after the format changes, but the
             // saved index moves from 1 to 0. The index has to be taken from the new list.
             t.Choose(kResolutionId, 0);
             t.Choose(kFormatId, 3);
         },
         kAllFormats, kX1Modes, "800x600@60hz", "24", "0"},
        {"full screen off",
         [](ConfigToolModel& t) { t.Click(kFullScreenId); },
         {"32-bit X8, X8", "32-bit X8, A8"}, kX8Modes, "1024x768@85hz", "22", "4"},
        // The 16-bit mode cannot stay selected once the window's format is the only one:
        // its index would name another mode of the new format.
        {"full screen off after a 16-bit mode",
         [](ConfigToolModel& t) {
             // The third 16-bit mode, 1600x1200@60hz, has index 2, and the 32-bit list does not
             // show it. The selection is therefore dropped and -1 is saved.
             t.Choose(kFormatId, 2);
             t.Choose(kResolutionId, 2);
             t.Click(kFullScreenId);
         },
         {"32-bit X8, X8", "32-bit X8, A8"}, kX8Modes, "", "22", "-1"},
        {"full screen off and on again",
         [](ConfigToolModel& t) {
             // Without full screen only the two 32-bit formats remain. The mode picked then, at
             // position 3 with index 6, must survive the return to full screen.
             t.Click(kFullScreenId);
             t.Choose(kResolutionId, 3);
             t.Click(kFullScreenId);
         },
         kAllFormats, kX8Modes, "1280x1024@60hz", "22", "6"},
    };
    for (const Case& c : cases) {
        // Removes what the previous case saved, so that each case starts from the defaults.
        std::remove("vey.cfg");
        ASSERT_TRUE(StartTool()) << c.name;
        c.act(*this);
        EXPECT_EQ(Texts(kFormatId), c.formats) << c.name;
        EXPECT_EQ(Texts(kResolutionId), c.resolutions) << c.name;
        EXPECT_EQ(SelectedText(kResolutionId), c.resolution) << c.name;
        // Exit with Yes saves the settings without trying to start a game.
        DialogModelQueueAnswer(IDYES);
        Click(kExitId);
        EXPECT_EQ(Key("Format"), c.savedFormat) << c.name;
        EXPECT_EQ(Key("Resolution"), c.savedResolution) << c.name;
        tool.reset();
        Boxes();
    }
}

TEST_F(ConfigToolModel, AntiAliasingFollowsTheChosenFormatAndScreenMode)
{
    // 32-bit full screen only: a window presents on the desktop's format, which has no levels.
    machine.adapters[0].desktop.Format = D3DFMT_R5G6B5;
    machine.windowedNeedsDesktopFormat = false;
    // Levels exist only for the 32-bit format at two samples. The desktop's R5G6B5 has none, so
    // turning full screen off must disable the list.
    machine.multiSample = {{{2, D3DFMT_D24X8}, 1}, {{2, D3DFMT_X8R8G8B8}, 1}};
    ASSERT_TRUE(StartTool());
    EXPECT_EQ(Texts(kAntiAliasListId), (std::vector<std::string>{"2 Samples"}));
    EXPECT_TRUE(Enabled(kAntiAliasCheckId));
    // The 16-bit format has no levels, so the list is emptied and both controls are disabled;
    // going back to the first format must enable them again.
    Choose(kFormatId, 2);
    EXPECT_EQ(Count(kAntiAliasListId), 0);
    EXPECT_FALSE(Enabled(kAntiAliasCheckId));
    EXPECT_FALSE(Enabled(kAntiAliasListId));
    Choose(kFormatId, 0);
    EXPECT_TRUE(Enabled(kAntiAliasListId));
    Click(kFullScreenId);
    EXPECT_FALSE(Enabled(kAntiAliasListId));

    // Only the depth format the game's device is given counts: it gets D24X8 here.
    machine.multiSample = {{{2, D3DFMT_D16}, 1}, {{2, D3DFMT_X8R8G8B8}, 1}};
    // A new tool on a first start asks the machine again. The two-sample level now exists for D16
    // and the back buffer but not for D24X8, so nothing may be offered.
    tool.reset();
    std::remove("vey.cfg");
    ASSERT_TRUE(StartTool());
    EXPECT_FALSE(Enabled(kAntiAliasListId));
}

TEST_F(ConfigToolModel, ADeviceMissingTheRequirementsDisablesLaunchForTheRun)
{
    // Spoils only the second adapter, so the tool starts with Launch enabled and loses it when
    // that adapter is chosen.
    machine.adapters[1].caps[D3DDEVTYPE_HAL].MaxPointSize = 1.0f;
    ASSERT_TRUE(StartTool());
    EXPECT_TRUE(Enabled(kLaunchId));
    Choose(kAdapterId, 1);
    EXPECT_FALSE(Enabled(kLaunchId));
    EXPECT_EQ(Lines(kCapsListId).back(), "This device is missing one or more required features.");
    Choose(kAdapterId, 0);
    EXPECT_EQ(Lines(kCapsListId).back(), "This device meets all requirements.");
    // Going back to a good adapter changes the verdict, but Launch stays disabled until the tool
    // is started again.
    EXPECT_FALSE(Enabled(kLaunchId));
    // A click on a disabled button is refused, so the dialog stays open and nothing is saved.
    EXPECT_FALSE(Click(kLaunchId));
    EXPECT_TRUE(tool->GetDialog().IsOpen());
    EXPECT_EQ(Key("IsSetup"), "(missing)");
}

TEST_F(ConfigToolModel, TheStoredDeviceIsCheckedAtStart)
{
    // The square-only limit is what disables Launch here. A missing pure device alone does not, as
    // the earlier test that launches without it shows; it only disables its own box.
    machine.adapters[0].caps[D3DDEVTYPE_HAL].TextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    machine.adapters[0].caps[D3DDEVTYPE_HAL].DevCaps &= ~D3DDEVCAPS_PUREDEVICE;
    ASSERT_TRUE(StartTool());
    EXPECT_FALSE(Enabled(kLaunchId));
    EXPECT_FALSE(Enabled(kPureDeviceId));
}

TEST_F(ConfigToolModel, ExitAsksWhetherToSave)
{
    // Cancel keeps the dialog open and saves nothing, No closes it without saving, and Yes saves
    // and closes.
    struct Case {
        int answer;
        bool open;
        bool saved;
    } cases[] = {{IDCANCEL, true, false}, {IDNO, false, false}, {IDYES, false, true}};
    for (const Case& c : cases) {
        std::remove("vey.cfg");
        ASSERT_TRUE(StartTool());
        DialogModelQueueAnswer(c.answer);
        Click(kExitId);
        std::vector<DialogModelBox> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.answer;
        EXPECT_EQ(boxes[0].text, "Save changes?");
        EXPECT_EQ(boxes[0].caption, "Changes...");
        // MB_DEFBUTTON3 makes the third button, Cancel, the default, so a stray Enter neither
        // saves nor closes.
        EXPECT_EQ(boxes[0].type, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
        EXPECT_EQ(tool->GetDialog().IsOpen(), c.open) << c.answer;
        EXPECT_EQ(Key("IsSetup") == "1", c.saved) << c.answer;
        tool.reset();
    }
}

TEST_F(ConfigToolModel, TheCloseBoxSavesNothing)
{
    ASSERT_TRUE(StartTool());
    ASSERT_TRUE(DialogUserCloseBox(Window()));
    // The close request is only queued until the messages are run. Unlike Exit, it asks no
    // question, so no box may have been recorded.
    Pump();
    EXPECT_FALSE(tool->GetDialog().IsOpen());
    EXPECT_EQ(Key("IsSetup"), "(missing)");
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConfigToolModel, LaunchSavesAndStartsTheGameOrSaysWhyNot)
{
    // The settings are saved in each case, even when the game cannot be started. A started game
    // shows no box, while the other cases show exactly one.
    struct Case {
        const char* name;
        const char* exe;
        bool started;
        const char* caption; // of the one box, null for none
    } cases[] = {
        {"no EXE", nullptr, false, "Configuration Successful"},
        {"empty EXE", "", false, "Configuration Successful"},
        {"the game", "game.exe", true, nullptr},
        {"a missing game", "chompa.exe", false, "Launch"},
    };
    for (const Case& c : cases) {
        std::remove("vey.cfg");
        // The case before may have left this file, and the missing game runs after the one that
        // starts.
        std::remove("started.txt");
        WriteScript("game", "echo yes > started.txt\n");
        if (c.exe)
            WriteFileText("vey.cfg", std::string("[VEY]\nEXE=") + c.exe + "\n");
        ASSERT_TRUE(StartTool()) << c.name;
        Click(kLaunchId);
        EXPECT_FALSE(tool->GetDialog().IsOpen()) << c.name;
        EXPECT_EQ(Key("IsSetup"), "1") << c.name;
        // The game runs as a process of its own, so its file may take a while and gets up to 10
        // seconds. Where no game should start, 0.3 seconds without the file is enough.
        EXPECT_EQ(WaitForFile("started.txt", c.started ? 10 : 0.3), c.started) << c.name;
        std::vector<DialogModelBox> boxes = Boxes();
        ASSERT_EQ(boxes.size(), c.caption ? 1u : 0u) << c.name;
        if (c.caption) {
            EXPECT_EQ(boxes[0].caption, c.caption) << c.name;
        }
        if (c.caption && std::string(c.caption) == "Launch") {
            EXPECT_NE(boxes[0].text.find("holds no such program"), std::string::npos) << boxes[0].text;
        }
        tool.reset();
    }
}

TEST_F(ConfigToolModel, WithoutADirect3DInterfaceTheToolEnds)
{
    machine.failCreate = true;
    EXPECT_FALSE(StartTool());
    // The tool object still exists after the failed start, so its dialog can be asked whether it
    // is open.
    EXPECT_FALSE(tool->GetDialog().IsOpen());
    std::vector<DialogModelBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to create a Direct3D Interface. Please try again later.");
    EXPECT_EQ(boxes[0].caption, "Major Error");
}

// The test window is a real window of the display; the dialog stays on the control model.
class ConfigToolDeviceTest : public ConfigToolModel {
protected:
    // The display has to be up before the base fixture is prepared. The file is written last, as
    // it belongs in the folder of the test, and Test=1 makes the test button visible.
    void SetUp() override
    {
        display = std::make_unique<XvfbServer>(1280, 1024);
        ASSERT_TRUE(display->Started()) << "Xvfb did not start";
        ConfigToolModel::SetUp();
        WriteFileText("vey.cfg", "[VEY]\nTest=1\n");
    }
    // Takes things down in the opposite order, so the display outlives what the base fixture
    // holds.
    void TearDown() override
    {
        ConfigToolModel::TearDown();
        display.reset();
    }
    std::unique_ptr<XvfbServer> display;
};

TEST_F(ConfigToolDeviceTest, TestTriesEachVertexProcessingAndMakesANewInterface)
{
    // The attempts stop at the first behaviour the machine accepts. With 0x40 accepted, 0x50 is
    // refused and 0x40 succeeds, so two are recorded; with 0 all four are tried and the failure
    // box appears.
    struct Case {
        DWORD accepted;
        std::vector<DWORD> tried;
        const char* text;
        const char* caption;
    } cases[] = {
        {0x40, {0x50, 0x40}, "Successfully created and released the device.", "Test Device Success."},
        {0x20, {0x50, 0x40, 0x80, 0x20}, "Successfully created and released the device.", "Test Device Success."},
        {0, {0x50, 0x40, 0x80, 0x20}, "Failed to create a device. Check the settings and try again.",
         "Test Device Failed!."},
    };
    for (const Case& c : cases) {
        machine.acceptedBehaviour = c.accepted;
        machine.requests.clear();
        ASSERT_TRUE(StartTool());
        EXPECT_TRUE(Visible(kTestId));
        // Read after the start, so that the one further interface counted below is the one the
        // device test makes.
        int made = machine.created;
        ASSERT_TRUE(Click(kTestId));
        std::vector<DWORD> tried;
        for (const DeviceRequest& r : machine.requests)
            tried.push_back(r.behaviour);
        EXPECT_EQ(tried, c.tried) << c.accepted;
        std::vector<DialogModelBox> boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.accepted;
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].type, MB_OK);
        EXPECT_EQ(machine.devicesAlive, 0);
        EXPECT_EQ(machine.created, made + 1);
        // One interface was added and one is alive, so the old one was released, after failed
        // attempts as well as after a success.
        EXPECT_EQ(machine.alive, 1);
        EXPECT_TRUE(Enabled(kTestId));
        ASSERT_FALSE(machine.requests.empty());
        // The window handed to the device must be gone once the test is over.
        HWND window = machine.requests[0].window;
        EXPECT_FALSE(IsWindow(window));
        tool.reset();
    }
}

TEST_F(ConfigToolDeviceTest, TheTestDeviceIsAskedForTheChosenSettings)
{
    ASSERT_TRUE(StartTool());
    Click(kTestId);
    ASSERT_FALSE(machine.requests.empty());
    // Refers into the machine's list, so it may be read only until that list is cleared below.
    const DeviceRequest& full = machine.requests[0];
    EXPECT_EQ(full.adapter, 0u);
    EXPECT_EQ(full.type, D3DDEVTYPE_HAL);
    EXPECT_NE(full.window, nullptr);
    EXPECT_FALSE(IsWindowVisible(full.window));
    EXPECT_EQ(full.parameters.Windowed, FALSE);
    EXPECT_EQ(full.parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    // Size and refresh rate come from the mode selected at a first start, 1024x768@85hz.
    EXPECT_EQ(full.parameters.BackBufferWidth, 1024u);
    EXPECT_EQ(full.parameters.BackBufferHeight, 768u);
    EXPECT_EQ(full.parameters.FullScreen_RefreshRateInHz, 85u);
    EXPECT_EQ(full.parameters.BackBufferCount, 1u);
    EXPECT_EQ(full.parameters.EnableAutoDepthStencil, TRUE);
    EXPECT_EQ(full.parameters.AutoDepthStencilFormat, D3DFMT_D16);
    EXPECT_EQ(full.parameters.SwapEffect, D3DSWAPEFFECT_FLIP);
    EXPECT_EQ(full.parameters.MultiSampleType, D3DMULTISAMPLE_NONE);

    machine.requests.clear();
    Click(kFullScreenId);
    Choose(kFormatId, 1);
    Click(kTestId);
    ASSERT_FALSE(machine.requests.empty());
    const DeviceRequest& windowed = machine.requests[0];
    EXPECT_EQ(windowed.parameters.Windowed, TRUE);
    // The chosen entry names A8, yet the window asks for X8R8G8B8. The zero width and height below
    // make Direct3D take the size from the window, and a windowed device must give a refresh rate
    // of 0.
    EXPECT_EQ(windowed.parameters.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(windowed.parameters.BackBufferWidth, 0u);
    EXPECT_EQ(windowed.parameters.BackBufferHeight, 0u);
    EXPECT_EQ(windowed.parameters.FullScreen_RefreshRateInHz, 0u);
}

TEST_F(ConfigToolDeviceTest, NothingSelectedIsNeverLookedUp)
{
    ASSERT_TRUE(StartTool());
    // A format without the selected mode leaves no resolution selected.
    Choose(kFormatId, 2);
    // The rest depends on this state: with no mode selected, the click must end in the failure box
    // without a device request.
    ASSERT_EQ(Selection(kResolutionId), -1);
    machine.requests.clear();
    Click(kTestId);
    EXPECT_TRUE(machine.requests.empty());
    std::vector<DialogModelBox> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Test Device Failed!.");

    // From here the enumerator is called directly, with positions no list entry has.
    DeviceEnumerator& enumerator = *tool->GetEnumerator();
    EXPECT_EQ(enumerator.GetAdapterFormat(-1), D3DFMT_UNKNOWN);
    // The list has five formats, so 5 is the first position past its end.
    EXPECT_EQ(enumerator.GetBackBufferFormat(5), D3DFMT_UNKNOWN);
    EXPECT_EQ(enumerator.FillResolutions(0, 1, -1), 0);
    // A refill that finds nothing must also empty the list, not leave the entries of the earlier
    // format.
    EXPECT_EQ(Count(kResolutionId), 0);
    EXPECT_FALSE(enumerator.FillAntiAliasModes(nullptr, -1, 0, 1, -1, true));
    EXPECT_EQ(enumerator.ProbeDxtSupport(-1, 1, 0), 0);
    // Each call has a single bad position, here the third argument and in the next call the last,
    // so each must fail by itself.
    EXPECT_EQ(enumerator.TestDevice(0, 1, -1, 0, true, false, false, 0), E_FAIL);
    EXPECT_EQ(enumerator.TestDevice(0, 1, 0, 1, true, false, true, -1), E_FAIL);
    // Filled with 7 beforehand, so that a write by the failed lookup would show in the type.
    AntiAliasEntry entry{7, 7, 7};
    enumerator.GetAntiAliasEntry(-1, entry);
    EXPECT_EQ(entry.type, 7);
}
