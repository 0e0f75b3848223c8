#pragma once
// Names of top-level windows that other processes can look up (FindWindow across programs).
// A window holds a datagram socket bound to a name in Linux's abstract socket namespace, made
// from the user, the display, the class and the title (case folded). The kernel frees the name
// when the process ends, however it ends, so a crashed game leaves nothing stale behind. The
// socket also takes "raise" requests, by which another process gives the window the focus.
#include <string>

class WindowNameClaim {
public:
    WindowNameClaim() = default;
    ~WindowNameClaim();
    WindowNameClaim(WindowNameClaim&& other) noexcept;
    WindowNameClaim& operator=(WindowNameClaim&& other) noexcept;
    WindowNameClaim(const WindowNameClaim&) = delete;
    WindowNameClaim& operator=(const WindowNameClaim&) = delete;

    // Claims the names of a window of this class and title (the title may be null). False when
    // another window of the same class and title already holds them.
    bool Claim(const char* className, const char* title);
    void Release();
    bool Held() const { return titleSocket >= 0; }

    // True once for each raise request that reached this window since the last call.
    bool TakeRaiseRequest();

private:
    int titleSocket = -1;
    int classSocket = -1;
};

// True when some process holds a window of this class (and title, unless it is null).
bool IsWindowNameClaimed(const char* className, const char* title);

// Asks the holder of the class and title to raise its window; false when nobody holds it.
bool SendRaiseRequest(const char* className, const char* title);

// The abstract socket name of a class and title (title null: the class alone), without the
// leading zero byte.
std::string WindowSocketName(const char* className, const char* title);
