#pragma once
// The engine's application object: one per program. It owns the window, the Direct3D
// device and every engine service; an application derives from it, overrides
// Initialize, calls Startup and then MainLoop with its first scene.
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/win32/windows.h"
#include "vey/core/veyCamera.h"
#include "vey/core/veyCriticalSection.h"
#include "vey/core/veyHtmlLog.h"
#include "vey/core/veyIniFile.h"
#include "vey/core/veyRandom.h"
#include "vey/core/veyScene.h"
#include "vey/core/veyThread.h"
#include "vey/core/veyTimer.h"
#include "vey/graphics/veyTextureManager.h"
#include "vey/interaction/veyConsole.h"
#include "vey/interaction/veyGui.h"
#include "vey/interaction/veyInput.h"
#include "vey/interaction/veySound.h"

#include <atomic>
#include <string>

namespace VEY {

class veyFader;

enum veyRunState : BYTE {
    RunStateUnconfigured = 0,
    RunStateOk = 1,
    RunStateFailed = 2,
};

// Filled by the program before Startup; the texts are borrowed for the engine's life.
struct veyInitParams {
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    const char* caption = "VEY Application";
    const char* consoleTexture = nullptr;
    int iconResource = 0;
    int consoleKey = 96;
    int consoleLines = 200;
    D3DCOLOR consoleColor = 0xFF000000;
    float consoleTransparency = 0.75f;
    float cursorWidth = 50.0f;
    float cursorHeight = 50.0f;
    const char* logFile = "./output.html";
    const char* iniFile = "./vey.cfg";
    const char* logTitle = "Error Log";
    const char* cursorTexture = nullptr;
    bool allowMultipleInstances = false;
    bool enableSound = true;
    bool enableFader = true;
    bool enable3DListener = true;
    bool enableMusic = false;
    bool exclusiveMouseWindowed = true;
};

// The hot keys of the engine window.
enum : int {
    HotKeyQuit = 0xAFF0,
    HotKeyPaste = 0xAFF1,
    HotKeyScreenShot = 0xAFF2,
    HotKeyAltEnter = 0xAFF3,
};

class veyEngine {
public:
    veyEngine();
    // The shut-down.
    virtual ~veyEngine();
    veyEngine(const veyEngine&) = delete;
    veyEngine& operator=(const veyEngine&) = delete;

    // Virtual operations, in the engine's slot order.
    virtual HRESULT RenderLoadingScreen();
    virtual HRESULT OnSceneLoading() { return S_OK; }
    virtual HRESULT ReservedHook() { return S_OK; }
    virtual HRESULT Initialize() = 0;
    virtual void OnSuspend(bool /*suspended*/) {}
    virtual void OnCommandText(int /*id*/, std::string /*argument*/) {}
    virtual void OnCommandInts(int /*id*/, int /*a*/, int /*b*/, int /*c*/) {}
    virtual void OnCommandFloats(int /*id*/, float /*a*/, float /*b*/, float /*c*/) {}
    virtual void OnCommand(int /*id*/) {}
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // Start-up and the run state.
    HRESULT Startup(veyInitParams& params);
    HRESULT CheckRunState();

    // Main loop, frame and scenes.
    HRESULT PollInput();
    void FrameAndSwitch(bool updateSound);
    void MainLoop(veyScene* firstScene);
    void RunOneFrame();
    HRESULT Frame();
    bool SwitchScene();
    void SetNextScene(veyScene* scene);
    veyScene* GetScene() const { return scene; }
    void SetSceneLoaded();
    bool IsSceneLoaded() const { return sceneLoaded; }
    void SetLoadingProgress(float percent);
    float GetLoadingProgress() const { return loadingProgress; }
    HRESULT RenderScene();
    static DWORD LoaderThreadProc(LPVOID engine);

    // Device set-up and reset.
    HRESULT InitializeDirectX(HINSTANCE instance, const char* caption);
    HWND MakeD3DWindow(HINSTANCE instance, const char* caption, bool fullScreen);
    D3DPRESENT_PARAMETERS& BuildPresentParameters(D3DPRESENT_PARAMETERS& params, bool log);
    HRESULT ResetDevice();
    HRESULT InvalidateObjects();
    HRESULT RestoreObjects();
    void RefreshDeviceCaps();
    void UpdateDot3Support();
    UINT GetDefaultMipLevels() const;
    const char* GetShaderProfile(bool pixel) const;

    // Render settings, states and screen mapping.
    void SetClearTarget(bool clear) { clearTarget = clear; }
    void SetClearColor(D3DCOLOR color) { clearColor = color; }
    void SetImmediatePresent(bool immediate) { immediatePresent = immediate; }
    bool Is32BitBackBuffer() const { return backBuffer32; }
    bool HasDot3() const { return dot3; }
    D3DTEXTUREFILTERTYPE GetTextureFilter(int index) const;
    float VirtualToScreenX(float x) const;
    float VirtualToScreenY(float y) const;
    float FractionToScreenX(float f) const { return f * screenWidth; }
    float FractionToScreenY(float f) const { return f * screenHeight; }
    HRESULT SetDefaultRenderStates();
    HRESULT SetDepthBuffer(bool enable);
    HRESULT SetAlphaBlend(bool enable, DWORD unused = 0);
    HRESULT SetCullMode(D3DCULL mode);
    HRESULT SetFillMode(D3DFILLMODE mode);
    HRESULT SetShadeMode(D3DSHADEMODE mode);
    HRESULT SetSpecular(bool enable);
    HRESULT SetDither(bool enable);
    HRESULT SetNormalizeNormals(bool enable);
    HRESULT SetMultisampleAntialias(bool enable);
    HRESULT SetAmbient(D3DCOLOR color);
    HRESULT SetLighting(bool on, D3DCOLOR ambient);
    HRESULT SetFog(bool on, D3DCOLOR color, float start, float end, float density, D3DFOGMODE mode);
    HRESULT SetFogEx(bool on, D3DCOLOR color, D3DFOGMODE mode, float start, float end, float density, bool range);
    HRESULT SetFVF(DWORD fvf);
    HRESULT SetLight(DWORD index, const D3DLIGHT9& light);
    HRESULT EnableLight(DWORD index, bool enable);
    HRESULT IncreaseDepthBias();
    HRESULT DecreaseDepthBias();
    HRESULT SetTextureFilter(D3DTEXTUREFILTERTYPE filter);
    HRESULT ApplyTextureFilters(DWORD stage);
    HRESULT SetTextureClamp(bool clamp);
    HRESULT SetMipLevels(DWORD stage, float lodBias, DWORD maxMipLevel);
    HRESULT SetMaxAnisotropy(DWORD stage, DWORD value);
    HRESULT SetBorderColor(D3DCOLOR color);
    HRESULT SetColorModulate(int mode, DWORD stage);
    HRESULT SetStageModulate(DWORD stage);
    HRESULT SetStageModulateTextureAlpha(DWORD stage);
    HRESULT SetStageModulateInverse(DWORD stage);
    HRESULT SetStageModulateDiffuse(DWORD stage);
    HRESULT SetStagesDot3(DWORD stage, DWORD secondStage, DWORD unused1 = 0, DWORD unused2 = 0, DWORD unused3 = 0);
    HRESULT SetStageAdd(DWORD stage);
    HRESULT SetStageAddKeepIndex(DWORD stage);
    HRESULT DisableStage(DWORD stage);
    struct StageOperation {
        DWORD kind;
        DWORD operation;
        DWORD argument1;
        DWORD argument2;
    };
    HRESULT SetStageOperation(DWORD stage, const StageOperation& op);
    HRESULT SetTextureTransformFlags(DWORD value);

    // Window, messages, clipboard and screenshot.
    static LRESULT StaticWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    std::string GetClipboardText();
    bool ScreenShot();
    void UpdateWindowCenter();
    void LogLastWindowsError();
    // A key-down (WM_KEYDOWN) or a character (WM_CHAR): the console first, then the GUI.
    void RouteKey(DWORD code, bool isCharacter);
    // The clipboard's text into the open console's input line, else the focused edit box.
    void PasteClipboard();
    // "./Shot.bmp", else the first free "./Shot%d.bmp" of 0..512 (512 when all are taken).
    static std::string ScreenShotFileName();

    // Small operations.
    void Quit() { quit = true; }
    bool IsQuitting() const { return quit; }
    bool IsSuspended() const { return suspended; }
    void SetSuspended(bool value);
    void SetRunState(veyRunState state) { runState = state; }
    veyRunState GetRunState() const { return runState; }
    bool IsFullScreen() const { return fullScreen; }
    HWND GetWindow() const { return window; }
    IDirect3DDevice9* GetDevice() const { return device; }
    veyFader* GetFader() const { return fader; }
    bool GetShowFPS() const { return showFPS; }
    float GetCenterX() const { return centerX; }
    float GetCenterY() const { return centerY; }
    float GetScreenWidth() const { return screenWidth; }
    float GetScreenHeight() const { return screenHeight; }
    // Moves a point by the input's last mouse motion (x against it, y with it), scaled by a
    // tenth of the sensitivity, and keeps it in the bounds; nothing when the mouse was still.
    void ApplyMouseDelta(D3DXVECTOR2& point, float xMin, float xMax, float yMax, float yMin, float sensitivity);
    void PrintTextureMemory();
    float RandomFloat(float a, float b);
    int RandomInt(unsigned a, unsigned b);
    bool RandomBool();
    bool RandomChance(int percent);
    D3DXVECTOR3 RandomVector(const D3DXVECTOR3& a, const D3DXVECTOR3& b);

    veyHtmlLog& GetLog() { return log; }
    veyTimer& GetTimer() { return timer; }
    veyTextureManager& GetTextures() { return textures; }
    veyConsole& GetConsole() { return console; }
    veyGui& GetGui() { return gui; }
    veyCamera& GetCamera() { return camera; }
    veyInput& GetInput() { return input; }
    veySound& GetSound() { return sound; }
    veyCriticalSection& GetSceneLock() { return sceneLock; }
    veyIniFile& GetConfig() { return config; }
    veyRandom& GetRandom() { return random; }

    // Members, in the order the constructor builds them.
    veyHtmlLog log;
    veyTimer timer;
    veyTextureManager textures;
    veyConsole console;
    veyInput input;
    veyCamera camera;
    veyCriticalSection sceneLock;
    veySound sound;
    veyIniFile config;
    veyGui gui;
    veyThread loaderThread;
    veyRandom random;

    IDirect3D9* direct3D = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DCAPS9 caps{};
    veyScene* scene = nullptr;
    veyScene* nextScene = nullptr;
    veyFader* fader = nullptr;
    bool fullScreen = true;
    bool immediatePresent = true;
    bool clearTarget = true;
    // Written by the loader thread or the main thread and read by the other at its
    // next frame or loop test.
    std::atomic<bool> suspended{false};
    bool showFPS = false;
    std::atomic<bool> quit{false};
    bool useAA = false;
    bool backBuffer32 = false;
    bool lighting = true;
    bool switchPending = false;
    bool dot3 = false;
    bool listener3D = false;
    std::atomic<bool> sceneLoaded{false};
    int quality = 0;
    int samples = 0;
    int resolution = 0;
    int adapter = 0;
    int deviceType = 0;
    int displayFormat = 0;
    int backBufferFormat = 0;
    int iconResource = 0;
    float screenWidth = 1024.0f;
    float screenHeight = 768.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    std::atomic<float> loadingProgress{0.0f};
    std::atomic<veyRunState> runState{RunStateOk};
    D3DCOLOR clearColor = 0xFF000000;
    D3DCOLOR ambientColor = 0xFFFFFFFF;
    int depthBiasStep = 0;
    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    D3DTEXTUREFILTERTYPE minFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE magFilter = D3DTEXF_POINT;
    D3DTEXTUREFILTERTYPE mipFilter = D3DTEXF_POINT;
    const char* vertexShaderProfile = nullptr;
    const char* pixelShaderProfile = nullptr;

private:
    static veyEngine* windowOwner;
    bool configNamed = false;
    bool hotKeysRegistered = false;
    // The engine made the window itself (rather than being given one).
    bool ownsWindow = false;
    // The loader destroyed the current scene after its Init failed; the shut-down
    // then frees it without a second Destroy.
    std::atomic<bool> sceneDestroyed{false};
};

} // namespace VEY
