#include "vey/core/veyEngine.h"

#include <algorithm>

#include "platform/window/window.h"
#include "vey/core/veyConfigKeys.h"
#include "vey/core/veyUtil.h"
#include "vey/graphics/veyFader.h"

#include <cstdio>
#include <exception>
#include <string>

namespace VEY {

namespace Keys = ConfigKeys::Game;

namespace {

const char* const kConfigToolProgram = "veyConfig.exe";
const char* const kWindowClass = "VEYMainWindow";

struct HotKey {
    int id;
    UINT modifiers;
    UINT key;
};

// Startup registers from this table and the destructor unregisters from it, so a key added here is
// covered at both ends.
const HotKey kHotKeys[] = {
    {HotKeyQuit, MOD_ALT, VK_F4},
    {HotKeyPaste, MOD_CONTROL, 'V'},
    {HotKeyScreenShot, 0, VK_SNAPSHOT},
    {HotKeyAltEnter, MOD_ALT, VK_RETURN},
};

} // namespace

veyEngine::veyEngine()
{
    // COM is initialised per thread and closed in the destructor, so the engine must be created
    // and destroyed on the same thread.
    CoInitialize(nullptr);
    SeedRand();
}

HRESULT veyEngine::Startup(veyInitParams& params)
{
    HWND running = FindWindowA(kWindowClass, params.caption);
    if (running && !params.allowMultipleInstances) {
        SetForegroundWindow(running);
        // Before the log has a name: this start must not write the running one's files.
        std::fprintf(stderr, "%s is already running on this display: its window was brought to the front and this "
                             "start ends\n",
                     params.caption ? params.caption : "The program");
        return E_FAIL;
    }

    log.SetFileName(params.logFile);
    if (!running)
        log.Begin(params.logTitle);
    listener3D = params.enable3DListener;

    log.BeginSection("Initialization Sequence Initiated...");
    if (params.window) {
        window = params.window;
        log.AddValue("Given Window: ", (const void*)window);
    }
    iconResource = params.iconResource;
    log.AddValue("Icon Resource: ", iconResource);
    log.AddValue("Show FPS: ", showFPS);

    try {
        if (!params.iniFile)
            params.iniFile = kConfigFileName;
        config.SetFileName(params.iniFile);
        configNamed = true;
        log.AddValue("Performance Counter Frequency: ", (long long)timer.GetFrequency());
        immediatePresent = config.GetInt(Keys::VSync) == 0;
    } catch (const std::exception&) {
        log.AddLine("Config File and Performance Counter Initialization raised an exception.");
        log.EndSection();
        runState = RunStateFailed;
        return E_FAIL;
    }

    if (FAILED(CheckRunState())) {
        log.AddLine("<font color=\"red\">Failed run state check.</font>");
        log.EndSection();
        return E_FAIL;
    }

    try {
        if (FAILED(InitializeDirectX(params.instance, params.caption))) {
            log.AddLine("<font color=\"red\">DirectX Initialize has failed!</font>");
            runState = RunStateFailed;
            log.EndSection();
            return E_FAIL;
        }
    } catch (...) {
        log.AddLine("DirectX Initialization raised an exception.");
        log.EndSection();
        runState = RunStateFailed;
        return E_FAIL;
    }

    HRESULT inputResult = input.Initialize(this, params.instance, window, fullScreen || params.exclusiveMouseWindowed);
    if (log.CheckDirectInput(inputResult))
        log.AddLine("INPUT INIT FAILED: Attempting to continue. ALT+F4 will emergency quit.");
    input.SetGuiHooks([this] { return gui.OnMouseDown(); }, [this] { return gui.OnMouseUp(); },
                      [this](int x, int y) {
                          if (veyCursor* cursor = gui.GetCursor())
                              cursor->SetWindowPosition(x, y);
                      });

    for (const HotKey& hotKey : kHotKeys)
        RegisterHotKey(window, hotKey.id, hotKey.modifiers, hotKey.key);
    hotKeysRegistered = true;

    try {
        console.Initialize(this, params.consoleColor, (DWORD)params.consoleLines, (DWORD)params.consoleKey,
                           params.consoleTransparency);
        int consoleTexture = params.consoleTexture ? textures.LoadTextureNoMip(params.consoleTexture) : -1;
        console.SetBackgroundTexture(consoleTexture);
        log.BeginSection("Console Successfully Created");
        log.AddValue("Scrollback Buffer Size: ", (unsigned)params.consoleLines);
        log.AddValue("Activator Key: ", params.consoleKey);
        log.AddValue("Transparency: ", (double)params.consoleTransparency);
        log.AddValue("Background Texture Index: ", (unsigned)consoleTexture);
        if (params.consoleTexture)
            log.AddValue("Background Texture Filename: ", params.consoleTexture);
        log.EndSection();

        if (params.enableFader) {
            fader = new (std::nothrow) veyFader(this);
            log.AddLine(fader ? "Fader created" : "<font color=\"red\">Fader Init failed</font>");
        }

        float guiValue = config.GetFloat(Keys::GUI);
        int cursorTexture = params.cursorTexture ? textures.LoadTextureNoMip(params.cursorTexture) : -1;
        gui.Initialize(this, guiValue, params.cursorWidth, params.cursorHeight, cursorTexture);
        log.BeginSection("GUI Created");
        log.AddValue("Cursor Width: ", (double)params.cursorWidth);
        log.AddValue("Cursor Height: ", (double)params.cursorHeight);
        if (params.cursorTexture)
            log.AddValue("Cursor Filename: ", params.cursorTexture);
        log.EndSection();

        if (params.enableSound) {
            veySoundHost host;
            host.log = &log;
            host.window = window;
            host.console = [this](const char* text, DWORD color) { console.Print(text, color); };
            veySoundSettings settings;
            settings.hardware = config.GetBool(Keys::HWSound);
            settings.channels = (UINT)config.GetInt(Keys::Channels);
            settings.music = params.enableMusic;
            settings.musicOn = config.GetBool(Keys::Music);
            settings.effectsOn = config.GetBool(Keys::Sound);
            // The player's music and effect switches hold even when the set-up fails part-way.
            if (FAILED(sound.Initialize(host, settings)))
                log.AddLine("<font color=\"red\">Sound Init Failed!</font>");
            else
                log.AddLine("Initialized Sound Subsystem");
        }
        camera.SetProjection(1.0f, 1000.0f, 0.0f, 1.0f, 0.7853982f, 1.25f);
    } catch (const std::exception&) {
        log.AddLine("Console and DirectAudio Initialization raised an exception.");
        log.EndSection();
        runState = RunStateFailed;
        return E_FAIL;
    } catch (...) {
        log.AddLine("Console, DirectSound, Fader Initialization raised a generic exception.");
        log.EndSection();
        runState = RunStateFailed;
        return E_FAIL;
    }

    try {
        log.BeginSection("Game::Initialize");
        log.AddLine("Accessing overridden individual application initialization routine.");
        if (FAILED(Initialize())) {
            log.AddLine("Game Initialization Failed!");
            log.EndSection();
            log.EndSection();
            runState = RunStateFailed;
            return E_FAIL;
        }
        log.EndSection();
    } catch (const std::exception&) {
        log.AddLine("Game initialization raised an exception.");
        log.EndSection();
        runState = RunStateFailed;
        return E_FAIL;
    } catch (...) {
        log.AddLine("Caught generic game initialization exception.");
        log.EndSection();
        runState = RunStateFailed;
        return E_FAIL;
    }
    log.AddLine("Initialization has completed successfully.");
    log.EndSection();
    return S_OK;
}

HRESULT veyEngine::CheckRunState()
{
    std::string maker;
    config.GetString(maker, ConfigKeys::Deployment::MakerSite);

    // The download sentence needs the maker's address; without one it is left out.
    auto startConfigTool = [&](const char* notFoundText, const char* downloadText) {
        if ((INT_PTR)ShellOpen(kConfigToolProgram, nullptr) <= 32) {
            std::string text = notFoundText;
            if (!maker.empty())
                text += std::string(downloadText) + maker + ".";
            text += " We apologize for the inconvenience.";
            MessageBoxA(nullptr, text.c_str(), "Uh oh!", MB_OK | MB_ICONINFORMATION);
        }
        runState = RunStateUnconfigured;
        return E_FAIL;
    };

    switch (config.GetInt(Keys::IsSetup)) {
    case RunStateOk:
        return S_OK;
    case RunStateUnconfigured:
        log.AddLine("Running external configuration utility.");
        return startConfigTool("We could not locate the setup utility program.\n Please locate it inside of your "
                               "product's directory and run it manually.",
                               "\n If you need to download a new copy of the configuration tool,\n one may be "
                               "available at ");
    case RunStateFailed: {
        int answer = MessageBoxA(nullptr,
                                 "It appears that the last time this product ran, it crashed. As a result, can be "
                                 "taken\n back to the setup utility so you can modify your program settings. We "
                                 "apologize for the inconvenience.\n\nWould you like to modify your settings now?",
                                 "Safe Mode", MB_YESNO | MB_ICONINFORMATION);
        if (answer == IDNO)
            return S_OK;
        if (answer != IDYES)
            return E_FAIL;
        return startConfigTool("We could not locate the setup utility program. Please located it inside of your "
                               "product's directory and run it manually.",
                               " If you need to download a new copy of the configuration tool, one may be "
                               "available at ");
    }
    default:
        // An unknown value is a failed run, not a clean one: the shut-down records 2.
        runState = RunStateFailed;
        return E_FAIL;
    }
}

veyEngine::~veyEngine()
{
    log.BeginSection("Demolition of Resources Initiated...");
    // The loader thread works on this engine, so it has to finish before anything is taken apart.
    loaderThread.Join(INFINITE);

    if (hotKeysRegistered) {
        // Done while the window still exists, as the hot keys are registered to it.
        for (const HotKey& hotKey : kHotKeys)
            UnregisterHotKey(window, hotKey.id);
    }
    input.Shutdown();
    log.AddLine("Destroyed DInput");

    if (runState == RunStateFailed)
        LogLastWindowsError();

    if (device) {
        if (SUCCEEDED(device->EvictManagedResources()))
            log.AddLine("Evicted managed resources.");
        else
            log.AddLine("Failed evicting managed resources.");
    }

    try {
        // Scenes go while the device, textures, GUI and sound are still there for their Destroy to
        // use.
        if (scene) {
            log.AddValue("Last-Chance Deleted Scene ", (const void*)scene);
            // A scene already destroyed by the loader is only freed here.
            if (!sceneDestroyed)
                scene->Destroy();
            delete scene;
            scene = nullptr;
        }
        if (nextScene) {
            log.AddValue("Last-Chance Deleting Next Scene ", (const void*)nextScene);
            nextScene->Destroy();
            delete nextScene;
            nextScene = nullptr;
        }
    } catch (...) {
        delete scene;
        scene = nullptr;
        log.AddLine("Exception caught while deleting the present or next scene memory.");
    }

    // Leaves the outcome of this run for the next start's CheckRunState. It is skipped when
    // Startup never named the file.
    if (configNamed)
        config.WriteInt(Keys::IsSetup, (INT)runState.load());

    gui.Shutdown();
    log.AddLine("Deleted GUI.");

    sound.Shutdown();
    log.AddLine("Deleted DirectSound and DirectMusic Interfaces.");

    delete fader;
    fader = nullptr;
    log.AddLine("Fader destroyed.");

    // Textures are released before the device that made them, and the device before the Direct3D
    // object it came from.
    textures.ReleaseAll();
    if (device) {
        device->Release();
        device = nullptr;
    }
    log.AddLine("Released device.");
    if (direct3D) {
        direct3D->Release();
        direct3D = nullptr;
    }
    log.AddLine("Released Direct3D Interface.");

    // Comes after the sound and Direct3D interfaces have been released, since they must not be
    // used once COM is closed.
    CoUninitialize();
    log.AddLine("Uninitialized COM.");

    log.EndSection();
    // The log is written this late so that it includes the lines of the shut-down itself.
    log.Write(runState);

    // The window procedure must not reach this engine once it is gone.
    if (windowOwner == this)
        windowOwner = nullptr;
    // DestroyWindow sends WM_DESTROY to the window procedure before it returns, which is why
    // windowOwner is cleared first. A window handed in by the program is left for the program to
    // destroy.
    if (window && ownsWindow)
        DestroyWindow(window);
}

void veyEngine::SetSuspended(bool value)
{
    // Stored before the hook runs, so OnSuspend already sees the new state through IsSuspended.
    // The hook is called even if the value did not change.
    suspended = value;
    OnSuspend(value);
}

void veyEngine::PrintTextureMemory()
{
    console.Printf(veyConsole::ColorInfo, "Texture Memory: %d MB",
                   (int)(textures.GetAvailableTextureMemory() / 1000000u));
}

float veyEngine::RandomFloat(float a, float b)
{
    if (a == b)
        return a;
    // The draw scales the distance from a to b: a draw of 0.5 between 2 and 6 gives 4. Equal
    // bounds return early and use up no random number.
    return (float)(random.Rand() * (b - a) + a);
}

int veyEngine::RandomInt(unsigned a, unsigned b)
{
    if (a == b)
        return (int)a;
    // a must not be greater than b. The subtraction is unsigned, so 5 and 3 would give a range of
    // 4294967294 instead of -2.
    return (int)(a + random.RandInt(b - a));
}

bool veyEngine::RandomBool()
{
    return random.RandInt(1) == 0;
}

bool veyEngine::RandomChance(int percent)
{
    // Counts on RandInt(99) drawing from 0 to 99. Adding 1 gives 1 to 100, so 30 passes for 30 of
    // 100 values, 0 for none and 100 for all.
    return (int)(random.RandInt(99) + 1) <= percent;
}

void veyEngine::ApplyMouseDelta(D3DXVECTOR2& point, float xMin, float xMax, float yMax, float yMin,
                                float sensitivity)
{
    float dx = input.GetMouseMotionX();
    float dy = input.GetMouseMotionY();
    if (dx == 0.0f && dy == 0.0f)
        return;
    point.x -= dx * sensitivity * 0.1f;
    point.y += dy * sensitivity * 0.1f;
    point.x = std::min(std::max(point.x, xMin), xMax);
    point.y = std::min(std::max(point.y, yMin), yMax);
}

D3DXVECTOR3 veyEngine::RandomVector(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    if (a.x == b.x && a.y == b.y && a.z == b.z)
        return a;
    D3DXVECTOR3 result;
    // The draws are made in the order z, y, x. Changing it would give other vectors for the same
    // random sequence. A component with equal bounds draws nothing.
    result.z = RandomFloat(a.z, b.z);
    result.y = RandomFloat(a.y, b.y);
    result.x = RandomFloat(a.x, b.x);
    return result;
}

} // namespace VEY
