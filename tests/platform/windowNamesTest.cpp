#include "platform/window/window.h"
#include "platform/window/windowNames.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// A second process that holds a window name, as another running game would.
class NameHolder {
public:
    NameHolder(const char* className, const char* title)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(up[0]);
            close(down[1]);
            WindowNameClaim claim;
            char ready = claim.Claim(className, title) ? 'y' : 'n';
            if (write(up[1], &ready, 1) != 1)
                _exit(1);
            // Until told to end: answer each 'r' with whether a raise request arrived.
            char command;
            while (read(down[0], &command, 1) == 1) {
                if (command != 'r')
                    break;
                bool raised = false;
                for (int i = 0; i < 200 && !raised; ++i) {
                    raised = claim.TakeRaiseRequest();
                    if (!raised)
                        usleep(10000);
                }
                char answer = raised ? 'y' : 'n';
                if (write(up[1], &answer, 1) != 1)
                    break;
            }
            _exit(0);
        }
        close(up[1]);
        close(down[0]);
        fromChild = up[0];
        toChild = down[1];
        claimed = ReadAnswer() == 'y';
    }

    ~NameHolder() { End(); }

    bool Claimed() const { return claimed; }

    bool RaiseArrived()
    {
        char command = 'r';
        if (write(toChild, &command, 1) != 1)
            return false;
        return ReadAnswer() == 'y';
    }

    // Ends the holder the hard way, as a crash would.
    void End()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        close(fromChild);
        close(toChild);
    }

private:
    char ReadAnswer()
    {
        pollfd p{fromChild, POLLIN, 0};
        char answer = 0;
        if (poll(&p, 1, 10000) == 1 && read(fromChild, &answer, 1) == 1)
            return answer;
        return 0;
    }

    pid_t pid = -1;
    int fromChild = -1;
    int toChild = -1;
    bool claimed = false;
};

std::string UniqueTitle(const char* base)
{
    return std::string(base) + " " + std::to_string(getpid());
}

} // namespace

TEST(WindowNames, AnotherProcessFindsTheWindowUntilItsHolderEnds)
{
    std::string title = UniqueTitle("Chompa");
    NameHolder holder("VEYMainWindow", title.c_str());
    ASSERT_TRUE(holder.Claimed());

    // Class names and titles compare without regard to case, as on Windows.
    EXPECT_TRUE(IsWindowNameClaimed("VEYMainWindow", title.c_str()));
    EXPECT_TRUE(IsWindowNameClaimed("veymainwindow", UniqueTitle("CHOMPA").c_str()));
    EXPECT_TRUE(IsWindowNameClaimed("VEYMainWindow", nullptr));
    EXPECT_FALSE(IsWindowNameClaimed("VEYMainWindow", UniqueTitle("Other game").c_str()));
    EXPECT_FALSE(IsWindowNameClaimed("veyConfigTestBed", title.c_str()));

    HWND found = FindWindowA("VEYMainWindow", title.c_str());
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(IsWindow(found));
    char text[64];
    EXPECT_EQ(GetWindowTextA(found, text, sizeof(text)), (int)title.size());
    EXPECT_EQ(std::string(text), title);
    // The same window found twice is the same handle.
    EXPECT_EQ(FindWindowA("VEYMainWindow", title.c_str()), found);
    EXPECT_EQ(FindWindowA("VEYMainWindow", UniqueTitle("Other game").c_str()), nullptr);

    // Giving it the focus reaches the other process.
    EXPECT_TRUE(SetForegroundWindow(found));
    EXPECT_TRUE(holder.RaiseArrived());

    // A killed holder leaves no stale name behind.
    holder.End();
    EXPECT_FALSE(IsWindowNameClaimed("VEYMainWindow", title.c_str()));
    EXPECT_FALSE(IsWindow(found));
    EXPECT_EQ(FindWindowA("VEYMainWindow", title.c_str()), nullptr);
    EXPECT_FALSE(SetForegroundWindow(found));
}

TEST(WindowNames, OneHolderPerClassAndTitle)
{
    std::string title = UniqueTitle("Holder");
    WindowNameClaim first;
    ASSERT_TRUE(first.Claim("VEYMainWindow", title.c_str()));
    WindowNameClaim second;
    EXPECT_FALSE(second.Claim("VEYMainWindow", title.c_str()));
    EXPECT_FALSE(second.Held());

    // Moving keeps the name held; releasing frees it for the next.
    WindowNameClaim moved = std::move(first);
    EXPECT_TRUE(moved.Held());
    EXPECT_FALSE(first.Held());
    EXPECT_TRUE(IsWindowNameClaimed("VEYMainWindow", title.c_str()));
    moved.Release();
    EXPECT_FALSE(IsWindowNameClaimed("VEYMainWindow", title.c_str()));
    EXPECT_TRUE(second.Claim("VEYMainWindow", title.c_str()));
}

TEST(WindowNames, NamesDifferByUserDisplayClassAndTitle)
{
    std::string a = WindowSocketName("VEYMainWindow", "Chompa");
    EXPECT_EQ(a, WindowSocketName("veymainwindow", "CHOMPA"));
    EXPECT_NE(a, WindowSocketName("VEYMainWindow", "Chompa2"));
    EXPECT_NE(a, WindowSocketName("Other", "Chompa"));
    EXPECT_NE(a, WindowSocketName("VEYMainWindow", nullptr));
    // The title "" is a title; null asks for the class alone.
    EXPECT_NE(WindowSocketName("VEYMainWindow", ""), WindowSocketName("VEYMainWindow", nullptr));
    EXPECT_NE(a.find("/" + std::to_string(getuid()) + "/"), std::string::npos);
    // Windows of two displays are two desktops.
    const char* display = getenv("DISPLAY");
    std::string saved = display ? display : "";
    setenv("DISPLAY", ":91", 1);
    std::string other = WindowSocketName("VEYMainWindow", "Chompa");
    setenv("DISPLAY", ":92", 1);
    EXPECT_NE(other, WindowSocketName("VEYMainWindow", "Chompa"));
    // A server that takes a display number over from one that ended is another desktop:
    // a program left over from the first must not pass for a running copy on the second.
    std::string number = std::to_string(900 + getpid() % 90);
    std::string socketPath = "/tmp/.X11-unix/X" + number;
    auto makeSocketFile = [&] {
        std::FILE* file = std::fopen(socketPath.c_str(), "w");
        if (file)
            std::fclose(file);
        return file != nullptr;
    };
    setenv("DISPLAY", (":" + number).c_str(), 1);
    if ((mkdir("/tmp/.X11-unix", 01777) == 0 || errno == EEXIST) && makeSocketFile()) {
        std::string first = WindowSocketName("VEYMainWindow", "Chompa");
        EXPECT_EQ(first, WindowSocketName("VEYMainWindow", "Chompa"));
        unlink(socketPath.c_str());
        EXPECT_TRUE(makeSocketFile());
        EXPECT_NE(first, WindowSocketName("VEYMainWindow", "Chompa"));
        unlink(socketPath.c_str());
    } else {
        ADD_FAILURE() << "cannot make " << socketPath;
    }
    if (display)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
    // Fits an abstract socket address.
    EXPECT_LT(a.size(), 100u);
}
