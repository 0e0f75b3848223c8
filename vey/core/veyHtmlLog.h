#pragma once
// The engine's log: sections and lines collected in memory, written at the end of the run
// as one XHTML page with a form that sends the log body to the maker.
#include "platform/win32/windows.h"

#include <exception>
#include <mutex>
#include <sstream>
#include <string>

namespace VEY {

// Lines may come from the main thread and the loader thread at once; each call is
// appended whole. Lines, titles and value names are the program's own markup; values
// (file names, texts read from files) are escaped. Text from outside the program that a
// caller puts into a line itself goes through Escape first.
class veyHtmlLog {
public:
    veyHtmlLog() = default;
    veyHtmlLog(const veyHtmlLog&) = delete;
    veyHtmlLog& operator=(const veyHtmlLog&) = delete;

    // The page file; null for none (then nothing is written). Resets the depth.
    void SetFileName(const char* name);
    // Deployment settings: the home page, and the score server's base address that the
    // report form posts to. Empty means not deployed: no link, and a form that sends nothing.
    void SetHomePage(const std::string& address);
    void SetReportServer(const std::string& baseAddress);

    void Begin(const char* title);
    void Begin(const char* title, const std::string& timeStamp);

    void AddLine(const std::string& text);
    void AddLine(const char* text);
    void AddLine(const std::ostringstream& text);
    void AddLine(const std::stringstream& text);
    // At most 511 characters; longer results are cut.
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void BeginSection(const std::string& title);
    void EndSection();
    void AddBanner(const std::string& text);

    // One line: the name, then the value. Callers put the separator into the name.
    void AddValue(const char* name, unsigned int value);
    void AddValue(const char* name, int value);
    void AddValue(const char* name, long value);
    void AddValue(const char* name, unsigned long value);
    void AddValue(const char* name, long long value);
    void AddValue(const char* name, unsigned long long value);
    void AddValue(const char* name, double value);
    void AddValue(const char* name, bool value);
    // The text in double quotes, escaped.
    void AddValue(const char* name, const char* value);
    void AddValue(const char* name, const std::string& value);
    // The address as a decimal number.
    void AddValue(const char* name, const void* value);

    void AddByteSize(const char* name, DWORD bytes);

    // Log a result that is not 0; true when it is a failure code.
    bool CheckDirect3D(HRESULT result);
    bool CheckDirectSound(HRESULT result);
    bool CheckDirectPlayVoice(HRESULT result);
    bool CheckDirectPlay(HRESULT result);
    bool CheckDirectInput(HRESULT result);
    bool CheckDirectMusic(HRESULT result);

    // The engine's handlers log their own fixed text; this only answers true.
    bool AddException(const std::exception& caught);

    // Writes the page; with mode 2 (a failed run) opens it in the browser.
    void Write(int mode);
    void OpenInBrowser();

    std::string GetHead() const;
    std::string GetFormTail() const;
    std::string GetBody() const;
    // file:// and the page's absolute path.
    std::string GetPageAddress() const;

    static std::string Escape(const std::string& text);

private:
    void AppendLine(const std::string& text);
    void AppendValue(const char* name, const std::string& value);
    bool CheckResult(const char* interfaceName, HRESULT result);
    std::string HeadLocked() const;
    std::string FormTailLocked() const;

    mutable std::mutex lock;
    bool hasFileName = false;
    std::string fileName;
    unsigned short depth = 0;
    bool begun = false;
    std::string title;
    std::string timeStamp;
    std::string homePage;
    std::string reportServer;
    std::string body;
};

} // namespace VEY
