/*
 * Plays one media file through libmpv and reports its end, the viewer's quit or a failure through
 * a callback. Open does the start-up on the caller's thread: options, initialisation, loadfile,
 * then a wait until the file is loaded. Only then does it start the Events thread, which from
 * there on is the one reader of mpv's event queue. The control methods talk to mpv straight from
 * the caller's thread and share the atomic flags quitting, playing and atEnd with Events.
 */
#include "platform/dshow/mpvPlayer.h"
#include "platform/dshow/dshow.h"

#include <mpv/client.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr double kLoadTimeoutSeconds = 10.0;
constexpr uint64_t kEofObserver = 1;
// How often a playing file is asked whether it has reached its end.
constexpr double kEndPollSeconds = 0.02;

// "key=value,key=value" from the environment, for tests and for choosing outputs by hand.
bool ApplyOptions(mpv_handle* mpv, const char* text)
{
    if (!text)
        return true;
    std::stringstream all(text);
    std::string item;
    while (std::getline(all, item, ',')) {
        if (item.empty())
            continue;
        // The first '=' splits, so "a=b=c" sets a to "b=c"; an item without one, such as "mute",
        // is set to "yes". A comma cannot be part of a value.
        size_t eq = item.find('=');
        std::string key = item.substr(0, eq);
        std::string value = eq == std::string::npos ? "yes" : item.substr(eq + 1);
        int rc = mpv_set_option_string(mpv, key.c_str(), value.c_str());
        if (rc < 0) {
            std::fprintf(stderr, "media player: option %s=%s refused: %s\n", key.c_str(), value.c_str(),
                         mpv_error_string(rc));
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<MpvPlayer> MpvPlayer::Open(const std::string& path, std::function<void(LONG)> onEvent)
{
    // The player library refuses to start under a locale that writes numbers otherwise.
    std::setlocale(LC_NUMERIC, "C");
    // Owned from the start, so each early return below runs the destructor, which ends the mpv
    // handle if there is one and finds no thread to join.
    std::unique_ptr<MpvPlayer> out(new MpvPlayer());
    out->onEvent = std::move(onEvent);
    out->mpv = mpv_create();
    if (!out->mpv) {
        std::fprintf(stderr, "media player: cannot create the player\n");
        return nullptr;
    }
    mpv_set_option_string(out->mpv, "pause", "yes");
    // Stay on the last frame at the end, as a filter graph does until it is stopped.
    mpv_set_option_string(out->mpv, "keep-open", "yes");
    mpv_set_option_string(out->mpv, "force-window", "no");
    mpv_set_option_string(out->mpv, "terminal", "no");
    // Applied after the presets, so the environment can override them, and before mpv_initialize,
    // since some options cannot be changed once the player runs.
    if (!ApplyOptions(out->mpv, std::getenv("VEY_MPV_OPTIONS")))
        return nullptr;
    int rc = mpv_initialize(out->mpv);
    if (rc < 0) {
        std::fprintf(stderr, "media player: cannot start: %s\n", mpv_error_string(rc));
        return nullptr;
    }
    mpv_observe_property(out->mpv, kEofObserver, "eof-reached", MPV_FORMAT_FLAG);
    const char* command[] = {"loadfile", path.c_str(), nullptr};
    // loadfile returns once the request is queued; whether the file can be played shows in the
    // events awaited below.
    rc = mpv_command(out->mpv, command);
    if (rc < 0) {
        std::fprintf(stderr, "media player: cannot open \"%s\": %s\n", path.c_str(), mpv_error_string(rc));
        return nullptr;
    }

    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLoadTimeoutSeconds);
    for (;;) {
        double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        // Tested before the wait because mpv_wait_event takes a negative timeout as no limit.
        if (left <= 0) {
            std::fprintf(stderr, "media player: \"%s\" did not load in time\n", path.c_str());
            return nullptr;
        }
        mpv_event* event = mpv_wait_event(out->mpv, left);
        if (event->event_id == MPV_EVENT_FILE_LOADED)
            break;
        if (event->event_id == MPV_EVENT_END_FILE || event->event_id == MPV_EVENT_SHUTDOWN) {
            int error = 0;
            if (event->event_id == MPV_EVENT_END_FILE)
                error = static_cast<mpv_event_end_file*>(event->data)->error;
            std::fprintf(stderr, "media player: cannot play \"%s\": %s\n", path.c_str(),
                         error < 0 ? mpv_error_string(error) : "no playable stream");
            return nullptr;
        }
    }
    out->thread = std::thread(&MpvPlayer::Events, out.get());
    return out;
}

MpvPlayer::~MpvPlayer()
{
    if (thread.joinable()) {
        // The flag is set before the wake-up, so Events, which may be blocked without a timeout,
        // returns from its wait and finds it set. The join comes before the handle is destroyed,
        // as the thread uses it. onEvent runs on that thread, so it must not destroy the player.
        quitting = true;
        mpv_wakeup(mpv);
        thread.join();
    }
    if (mpv)
        mpv_terminate_destroy(mpv);
}

void MpvPlayer::Events()
{
    while (!quitting) {
        // The player announces eof-reached only when its idle state changes too. A clip it has
        // read whole while paused ends in the very turn that starts it, unannounced; so while
        // playing, the end is also asked for.
        mpv_event* event = mpv_wait_event(mpv, playing ? kEndPollSeconds : -1.0);
        switch (event->event_id) {
        case MPV_EVENT_END_FILE: {
            auto* end = static_cast<mpv_event_end_file*>(event->data);
            if (end->reason == MPV_END_FILE_REASON_ERROR && onEvent)
                onEvent(EC_ERRORABORT);
            else if (end->reason == MPV_END_FILE_REASON_QUIT && onEvent)
                onEvent(EC_USERABORT);
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            // The viewer closed the player's window.
            if (onEvent && !quitting)
                onEvent(EC_USERABORT);
            return;
        default:
            break;
        }
        int flag = 0;
        // Runs after other wake-ups too, not just property events. EC_COMPLETE goes out on the
        // change from false to true: readings 0, 1, 1, 0, 1 send it twice, so a file sought back
        // from its end reports again when it gets there. When the property cannot be read, atEnd
        // keeps its value.
        if (!quitting && mpv_get_property(mpv, "eof-reached", MPV_FORMAT_FLAG, &flag) >= 0) {
            bool end = flag != 0;
            bool was = atEnd.exchange(end);
            if (end && !was && onEvent)
                onEvent(EC_COMPLETE);
        }
    }
}

void MpvPlayer::SetPaused(bool paused)
{
    int flag = paused ? 1 : 0;
    mpv_set_property(mpv, "pause", MPV_FORMAT_FLAG, &flag);
    // playing must change before the wake-up: Events picks its timeout from it, and would
    // otherwise go back to an endless wait and not poll for the end.
    playing = !paused;
    mpv_wakeup(mpv);
}

void MpvPlayer::Seek(double seconds)
{
    std::string at = std::to_string(seconds);
    const char* command[] = {"seek", at.c_str(), "absolute", nullptr};
    mpv_command(mpv, command);
}

double MpvPlayer::Position() const
{
    if (atEnd)
        return Duration();
    double t = 0.0;
    if (mpv_get_property(mpv, "time-pos", MPV_FORMAT_DOUBLE, &t) < 0)
        return 0.0;
    return t;
}

double MpvPlayer::Duration() const
{
    double d = 0.0;
    if (mpv_get_property(mpv, "duration", MPV_FORMAT_DOUBLE, &d) < 0)
        return 0.0;
    return d;
}

void MpvPlayer::SetFullScreen(bool fullScreen)
{
    int flag = fullScreen ? 1 : 0;
    mpv_set_property(mpv, "fullscreen", MPV_FORMAT_FLAG, &flag);
}
