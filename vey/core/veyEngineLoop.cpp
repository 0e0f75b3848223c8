// The run loop of veyEngine: main loop, frame, scene switch, loader thread and loading screen.
#include "vey/core/veyEngine.h"

#include "platform/window/window.h"
#include "vey/core/veyBuilders.h"
#include "vey/graphics/veyVertexFormats.h"

#include <exception>

namespace VEY {

namespace {

// Runs the program from its first scene until quit is set. Each turn of MainLoop empties the
// message queue, then FrameAndSwitch draws one Frame and afterwards carries out a pending scene
// switch. SwitchScene starts LoaderThreadProc, which runs the new scene's Init; until sceneLoaded
// is set, Frame shows the loading screen and updates no scene. The two threads meet through the
// atomic flags and through sceneLock, which Frame holds while it updates and draws.
const double kFixedStep = 0.02;

// Frees the engine's scene lock on every way out of a frame, exceptions included.
class SceneLockHold {
public:
    explicit SceneLockHold(veyCriticalSection& lock)
        : lock(lock)
    {
        lock.Enter();
    }
    ~SceneLockHold() { lock.Leave(); }
    SceneLockHold(const SceneLockHold&) = delete;
    SceneLockHold& operator=(const SceneLockHold&) = delete;

private:
    veyCriticalSection& lock;
};

} // namespace

// The first scene is only queued here, and null is allowed. Its loading starts at the end of the
// first FrameAndSwitch, so the first frame already shows the loading screen.
void veyEngine::MainLoop(veyScene* firstScene)
{
    log.BeginSection("Main Loop");
    if (firstScene)
        SetNextScene(firstScene);
    input.Reacquire();

    while (!quit) {
        MSG message;
        // The queue is emptied before each frame so that messages do not pile up behind the
        // drawing. The outer loop ends through quit alone; a WM_QUIT taken here does not stop it.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        FrameAndSwitch(true);
    }
    log.EndSection();
}

// Unlike a turn of MainLoop this handles no window messages and leaves the sound alone.
void veyEngine::RunOneFrame()
{
    FrameAndSwitch(false);
}

void veyEngine::FrameAndSwitch(bool updateSound)
{
    if (FAILED(Frame())) {
        log.AddLine("Abnormal render failure.");
        runState = RunStateFailed;
        quit = true;
    }
    if (updateSound)
        sound.Update();
    // The switch waits until Frame has returned and released the scene lock, so a scene is not
    // deleted in the middle of its own Update or Render. The switchPending test matters because
    // SwitchScene also returns false when nothing is pending, which would be taken for a failure
    // here.
    if (!quit && switchPending && !SwitchScene()) {
        runState = RunStateFailed;
        quit = true;
    }
    Sleep(0);
}

// Only records the request, so a scene can call it from its own Update and lives on until
// SwitchScene. Clearing sceneLoaded makes the same frame draw the loading screen instead of the
// old scene. A second call before the switch replaces the first request.
void veyEngine::SetNextScene(veyScene* scene)
{
    loadingProgress = 0.0f;
    sceneLoaded = false;
    switchPending = true;
    nextScene = scene;
}

void veyEngine::SetSceneLoaded()
{
    sceneLoaded = true;
}

// The clamp to 0 to 100 keeps the loading bar between nothing and the full screen width.
void veyEngine::SetLoadingProgress(float percent)
{
    if (percent > 100.0f)
        percent = 100.0f;
    else if (percent < 0.0f)
        percent = 0.0f;
    loadingProgress = percent;
}

HRESULT veyEngine::Frame()
{
    if (suspended) {
        // While the device is lost this only tests it four times a second. A successful reset
        // leaves suspended set; the next frame then finds D3D_OK, clears the flag and calls
        // OnSuspend(false).
        if (fullScreen) {
            Sleep(250);
            HRESULT level = device ? device->TestCooperativeLevel() : D3DERR_DEVICELOST;
            if (level == D3DERR_DEVICELOST)
                return S_OK;
            if (level == D3DERR_DEVICENOTRESET) {
                log.AddLine("Now Resetting!");
                return ResetDevice();
            }
            if (level == D3D_OK) {
                suspended = false;
                OnSuspend(false);
                return S_OK;
            }
            return E_FAIL;
        }
        Sleep(16);
        // A window can lose its device too (minimised); it must come back before drawing.
        if (device) {
            HRESULT level = device->TestCooperativeLevel();
            if (level == D3DERR_DEVICELOST)
                return S_OK;
            if (level == D3DERR_DEVICENOTRESET) {
                log.AddLine("Now Resetting!");
                return ResetDevice();
            }
        }
        suspended = false;
    }
    if (!device)
        return E_FAIL;

    // Held to the end of the frame. The loader takes the same lock before it sets sceneLoaded, so
    // a scene cannot become loaded between the update and the drawing of one frame.
    SceneLockHold hold(sceneLock);

    DWORD clearFlags = D3DCLEAR_ZBUFFER;
    if (clearTarget)
        clearFlags |= D3DCLEAR_TARGET;

    if (FAILED(PollInput()))
        return E_FAIL;

    if (scene && sceneLoaded) {
        try {
            // The elapsed time is cut into steps of at most 0.02 seconds, so a slow frame does not
            // give the scene one large step. With 0.05 seconds, Update runs twice with 0.02 and
            // once with the remaining 0.01.
            double total = timer.GetAccumulated();
            timer.ResetAccumulated();
            double remaining = total;
            bool firstPass = true;
            while (remaining >= kFixedStep) {
                // The first step uses the poll made above; each further step polls again, so that
                // it does not apply the same mouse motion twice.
                if (!firstPass && FAILED(PollInput()))
                    return E_FAIL;
                firstPass = false;
                timer.SetStep(kFixedStep);
                if (FAILED(scene->Update())) {
                    log.AddLine("PreRendering failed.");
                    return E_FAIL;
                }
                remaining -= kFixedStep;
                timer.AddUpdateCount(1.0);
            }
            if (remaining > 0.0) {
                // Counts the rest as a fraction of a full step, 50 being 1 / 0.02: a rest of 0.01
                // adds 0.5, which makes 2.5 for a frame of 0.05 seconds.
                timer.AddUpdateCount(remaining * 50.0);
                timer.SetStep(remaining);
                if (FAILED(scene->Update())) {
                    log.AddLine("PreRendering failed.");
                    return E_FAIL;
                }
            }
            // Rendering then sees the time of the whole frame rather than that of the last partial
            // step.
            timer.SetStep(total);
        } catch (...) {
            log.AddLine("Exception caught during pre-render.");
            runState = RunStateFailed;
            return E_FAIL;
        }
    }

    device->Clear(0, nullptr, clearFlags, clearColor, 1.0f, 0);
    device->BeginScene();
    HRESULT drawn = S_OK;
    // Tested afresh because an Update above may have called SetNextScene, which clears the flag.
    if (!sceneLoaded)
        drawn = RenderLoadingScreen();
    else if (scene && !suspended)
        drawn = RenderScene();
    device->EndScene();

    // Every Present failure is treated as a lost device: the frame still counts as a success, and
    // the next Frame tests the device and resets it if needed.
    if (FAILED(device->Present(nullptr, nullptr, nullptr, nullptr))) {
        suspended = true;
        OnSuspend(true);
        return S_OK;
    }
    timer.Update();
    if (listener3D)
        camera.UpdateSoundListener();
    return FAILED(drawn) ? E_FAIL : S_OK;
}

HRESULT veyEngine::PollInput()
{
    // An open console does not stop the scene: its Update still runs, but without fresh input.
    if (!sceneLoaded || console.IsOpen()) {
        // What is not polled did not move: the cursor and the mouse look must not keep
        // repeating the last poll's motion.
        input.ClearMouseMotion();
        return S_OK;
    }
    if (FAILED(input.Poll())) {
        log.AddLine("DirectInput Device Error!");
        runState = RunStateFailed;
        quit = true;
        return E_FAIL;
    }
    return S_OK;
}

// Expects a non-null scene, which Frame checks beforehand. Once the run has failed nothing more is
// drawn, and an exception from the scene becomes an ordinary failure code.
HRESULT veyEngine::RenderScene()
{
    if (runState == RunStateFailed)
        return E_FAIL;
    try {
        if (FAILED(scene->Render())) {
            log.AddValue("Rendering failed on scene ", (const void*)scene);
            runState = RunStateFailed;
            return E_FAIL;
        }
    } catch (const std::exception&) {
        log.AddLine("Exception caught during rendering.");
        runState = RunStateFailed;
        return E_FAIL;
    } catch (...) {
        log.AddValue("Exception caught while rendering scene ", (const void*)scene);
        runState = RunStateFailed;
        return E_FAIL;
    }
    return S_OK;
}

// The engine owns the scene, so the old one is deleted on every path, even when its Destroy fails
// or throws. Those two cases also set quit and start no new load.
bool veyEngine::SwitchScene()
{
    if (!switchPending)
        return false;
    switchPending = false;

    if (scene) {
        try {
            // Drops the video memory copies of managed resources to make room for the next scene;
            // Direct3D uploads them again from system memory when they are used.
            if (device)
                device->EvictManagedResources();
            sound.ReleaseAll();
            gui.RemoveAll();
            textures.InvalidateDeviceObjects();
            input.ClearBindings();
            // A scene whose Init failed was destroyed by the loader already.
            HRESULT destroyed = sceneDestroyed ? S_OK : scene->Destroy();
            if (FAILED(destroyed)) {
                log.AddValue("Failed destroying scene ", (const void*)scene);
                delete scene;
                scene = nullptr;
                quit = true;
                runState = RunStateFailed;
                return false;
            }
            log.AddValue("Destroyed scene ", (const void*)scene);
            delete scene;
            scene = nullptr;
        } catch (const std::exception&) {
            log.AddLine("Exception caught while destroying the scene.");
            delete scene;
            scene = nullptr;
            quit = true;
            runState = RunStateFailed;
            return false;
        } catch (...) {
            log.AddLine("Generic exception caught while destroying the scene.");
            delete scene;
            scene = nullptr;
            quit = true;
            runState = RunStateFailed;
            return false;
        }
    }

    // Must be set before the loader starts, because LoaderThreadProc reads its scene from the
    // engine. sceneDestroyed is cleared only now, since it described the old scene.
    scene = nextScene;
    nextScene = nullptr;
    sceneDestroyed = false;
    if (scene) {
        OnSceneLoading();
        // The previous loader has ended: a switch only follows a finished load.
        loaderThread.Join(INFINITE);
        loaderThread.SetProc(&veyEngine::LoaderThreadProc, this);
        loaderThread.Start();
    }
    return true;
}

DWORD veyEngine::LoaderThreadProc(LPVOID parameter)
{
    // COM is initialised per thread, so the main thread's initialisation does not cover the
    // loader.
    CoInitialize(nullptr);
    auto* engine = static_cast<veyEngine*>(parameter);
    if (!engine)
        return 0;
    veyScene* scene = engine->scene;
    try {
        if (SUCCEEDED(scene->Init())) {
            Sleep(100);
            SceneLockHold hold(engine->sceneLock);
            engine->sceneLoaded = true;
            CoUninitialize();
            return 0;
        }
        engine->log.AddValue("Failed initializing scene ", (const void*)scene);
        // The main thread still draws the loading screen and hands keys to the console.
        SceneLockHold hold(engine->sceneLock);
        if (FAILED(scene->Destroy()))
            engine->log.AddValue("Failed destroying scene ", (const void*)scene);
        // Set only once Destroy has returned. If Init or Destroy threw, the flag stays false.
        engine->sceneDestroyed = true;
    } catch (const std::exception&) {
        engine->log.AddLine("Exception caught during initialization.");
    } catch (...) {
        engine->log.AddLine("Generic exception caught initializing scene.");
    }
    // An Init that threw may have left the scene lock held at one of its loading
    // steps; the main thread would then wait for ever.
    engine->sceneLock.LeaveAll();
    // Stored before quit, so a main thread that sees quit because of this failure also finds the
    // run marked as failed.
    engine->runState = RunStateFailed;
    engine->quit = true;
    CoUninitialize();
    return 0;
}

HRESULT veyEngine::RenderLoadingScreen()
{
    textures.SetTexture(-1, 0);
    camera.Begin2D();

    // The first four vertices hold the white background strip across the screen, the last four the
    // red progress bar.
    veyVertex quads[8];
    MakeQuad(quads, 0, screenWidth, 25.0f, 0xFFFFFFFF);
    // At 40 percent on a screen 1024 wide the bar is 40 * 0.01 * 1024 = 409.6 wide.
    float barWidth = loadingProgress * 0.01f * screenWidth;
    MakeQuad(quads, 4, barWidth, 20.0f, 0xFF990000);

    SetFVF(veyVertex::FVF);
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, screenWidth * 0.5f, screenHeight * 0.5f, 0.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[0], sizeof(veyVertex));
    // Moving the bar by half its own width, 204.8 in that example, keeps its left edge at the
    // screen's edge while it grows to the right.
    D3DXMatrixTranslation(&world, barWidth * 0.5f, screenHeight * 0.5f, 0.0f);
    device->SetTransform(D3DTS_WORLD, &world);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, &quads[4], sizeof(veyVertex));
    // The console works while a scene loads.
    console.Render();
    return S_OK;
}

} // namespace VEY
