/*
 * Provides re-entrant locks for threads of one process and mutexes that a name can share between
 * processes. A critical section is a heap-allocated recursive mutex behind an untyped pointer. A
 * mutex has two stages: a thread first claims the object inside the process, then takes an flock
 * on the name's lock file, and releasing undoes the two in reverse. CreateMutexA keeps one object
 * per name, so handles to the same name in one process share owner and count. Waiting reaches
 * these objects through the handle table and the virtual Wait.
 */
#include "platform/win32/winSync.h"
#include "platform/win32/winHandle.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

// Must come before any enter, try or leave, since those use the pointer unchecked.
void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    if (section)
        section->lock = new std::recursive_mutex;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    static_cast<std::recursive_mutex*>(section->lock)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return static_cast<std::recursive_mutex*>(section->lock)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

// No thread may hold or wait for the section here, because destroying a locked mutex is undefined.
void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    if (!section)
        return;
    delete static_cast<std::recursive_mutex*>(section->lock);
    section->lock = nullptr;
}

namespace {

// The owner's claim inside this process comes first; the file lock then keeps other
// processes out for as long as the claim lasts.
class MutexObject : public WaitableObject {
public:
    explicit MutexObject(int lockFile) : file(lockFile) {}
    // Closing the last descriptor of the open file also drops an flock still held through it.
    ~MutexObject() override
    {
        if (file >= 0)
            close(file);
    }

    DWORD Wait(DWORD milliseconds) override
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        const bool forever = milliseconds == INFINITE;
        const std::thread::id me = std::this_thread::get_id();
        std::unique_lock<std::mutex> hold(lock);
        // The owner only counts up: two waits need two releases before anyone else gets in.
        if (count > 0 && owner == me) {
            ++count;
            return WAIT_OBJECT_0;
        }
        auto free = [this] { return count == 0; };
        if (forever)
            released.wait(hold, free);
        else if (!released.wait_until(hold, deadline, free))
            return WAIT_TIMEOUT;
        // The claim is set before the file lock is tried, so only one thread of the process works
        // on the descriptor. Without it a second thread would succeed at once, as flock treats a
        // shared descriptor as the same holder.
        owner = me;
        count = 1;
        if (file < 0)
            return WAIT_OBJECT_0;

        // The file lock may take long; with `lock` free, other threads can still time out in their
        // own waits.
        hold.unlock();
        bool locked = LockFile(forever, deadline);
        hold.lock();
        if (locked)
            return WAIT_OBJECT_0;
        // Without the file lock the claim is given back, and one waiting thread gets its turn to
        // try.
        owner = std::thread::id();
        count = 0;
        hold.unlock();
        released.notify_one();
        return WAIT_TIMEOUT;
    }

    bool Release()
    {
        std::unique_lock<std::mutex> hold(lock);
        if (count == 0 || owner != std::this_thread::get_id())
            return false;
        if (--count > 0)
            return true;
        // Unlocking the file must precede giving up the claim. Otherwise the next thread could
        // take the file lock through the same descriptor and lose it to this unlock.
        if (file >= 0)
            flock(file, LOCK_UN);
        owner = std::thread::id();
        hold.unlock();
        released.notify_one();
        return true;
    }

private:
    bool LockFile(bool forever, std::chrono::steady_clock::time_point deadline)
    {
        if (forever) {
            // A signal can interrupt the blocking call, which is then simply repeated.
            while (flock(file, LOCK_EX) != 0)
                if (errno != EINTR)
                    return false;
            return true;
        }
        // flock has no time-out: try, and retry briefly until the deadline.
        for (;;) {
            if (flock(file, LOCK_EX | LOCK_NB) == 0)
                return true;
            if (errno != EWOULDBLOCK && errno != EINTR)
                return false;
            // Checked after an attempt, so a time-out of 0 still tries once.
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::mutex lock;
    std::condition_variable released;
    std::thread::id owner;
    unsigned count = 0;
    int file;
};

std::mutex namesLock;
// Weak pointers let a mutex end with its last handle or running wait; the map alone does not keep
// it alive.
std::map<std::string, std::weak_ptr<MutexObject>> named;

std::string RuntimeFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st;
    if (runtime && *runtime && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
        return runtime;
    std::string folder = "/tmp/vey-" + std::to_string(getuid());
    // The result is ignored because the folder may already exist; the check that follows decides.
    mkdir(folder.c_str(), 0700);
    // Someone else's folder, or a link planted in its place, is not ours to lock in.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return std::string();
    return folder;
}

} // namespace

std::string NamedMutexLockFile(LPCSTR name)
{
    if (!name || !*name)
        return std::string();
    std::string folder = RuntimeFolder();
    if (folder.empty())
        return std::string();
    // Any character of a Windows object name may appear; keep the file name plain.
    std::string file = folder + "/vey-mutex-";
    static const char hex[] = "0123456789ABCDEF";
    // Escaping the percent sign too keeps different names in different files: "a\b" becomes
    // "a%5Cb", while a literal "a%5Cb" becomes "a%255Cb".
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            file += (char)c;
        else {
            file += '%';
            file += hex[c >> 4];
            file += hex[c & 15];
        }
    }
    return file + ".lock";
}

HANDLE CreateMutexA(void*, BOOL initialOwner, LPCSTR name)
{
    std::shared_ptr<MutexObject> object;
    if (name && *name) {
        // Held through lookup and insertion, so two threads creating the same name end up with one
        // object.
        std::lock_guard<std::mutex> hold(namesLock);
        for (auto it = named.begin(); it != named.end();)
            it = it->second.expired() ? named.erase(it) : std::next(it);
        object = named[name].lock();
        if (!object) {
            std::string path = NamedMutexLockFile(name);
            // O_CLOEXEC keeps started programs from inheriting the descriptor, which would hold
            // the flock beyond this process's use of it.
            int file = path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
            if (file < 0) {
                std::fprintf(stderr, "CreateMutexA: cannot open the lock file for \"%s\": %s\n", name,
                             path.empty() ? "no runtime folder" : std::strerror(errno));
                return nullptr;
            }
            object = std::make_shared<MutexObject>(file);
            named[name] = object;
        }
    } else {
        object = std::make_shared<MutexObject>(-1);
    }
    // Ownership at creation is granted only when nobody holds the mutex yet.
    if (initialOwner)
        object->Wait(0);
    return AddHandle(object);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = std::dynamic_pointer_cast<MutexObject>(FindHandle(mutex));
    if (!object) {
        std::fprintf(stderr, "ReleaseMutex: not a mutex handle\n");
        return FALSE;
    }
    return object->Release() ? TRUE : FALSE;
}
