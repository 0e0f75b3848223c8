/*
 * Collects log lines as HTML in memory and writes them out as one complete page. Appending methods
 * add to the body under a mutex, with the section depth deciding between plain lines and list
 * items. Write puts the head, a Base64 copy of the body inside a hidden form field, the end of the
 * form and the readable body together. Methods ending in Locked expect the caller to hold the
 * mutex, which is not recursive. Nothing is written without a file name, and the head and form
 * stay empty until Begin is called.
 */
#include "vey/core/veyHtmlLog.h"
#include "vey/core/veyBase64.h"
#include "vey/core/veyFiles.h"
#include "vey/core/veyShell.h"
#include "vey/core/veyTime.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <locale>

namespace VEY {

namespace {

std::string Blanks(unsigned count)
{
    return std::string(count, ' ');
}

template <class T>
std::string Streamed(const T& value)
{
    std::ostringstream text;
    // The classic locale keeps numbers the same on every system: 1234567 has no grouping marks,
    // and fractions use a point. Doubles get the stream's default six significant digits, so
    // 3.14159265 is logged as 3.14159.
    text.imbue(std::locale::classic());
    text << value;
    return text.str();
}

// A base address and a script name with exactly one '/' between them.
std::string JoinAddress(const std::string& base, const char* script)
{
    std::string joined = base;
    // Strips all trailing slashes, so "base//" and "x.php" give "base/x.php".
    while (!joined.empty() && joined.back() == '/')
        joined.pop_back();
    return joined + "/" + script;
}

std::string PercentEncodePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char ch : path) {
        // Without the unsigned cast, a byte above 127 could be negative and index outside the hex
        // table.
        unsigned char c = (unsigned char)ch;
        // Slashes stay plain so that the path keeps its parts; a space becomes %20.
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

} // namespace

// Each input character is looked at once, so the ampersands of the replacements are not escaped
// again: "<b>" becomes "&lt;b&gt;".
std::string veyHtmlLog::Escape(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

void veyHtmlLog::SetFileName(const char* name)
{
    std::lock_guard<std::mutex> hold(lock);
    // A null name means there is no log file: Write then does nothing and GetPageAddress returns
    // an empty string. The lines collected so far are kept, but the section depth starts again at
    // 0.
    hasFileName = name != nullptr;
    fileName = name ? name : "";
    depth = 0;
}

void veyHtmlLog::SetHomePage(const std::string& address)
{
    std::lock_guard<std::mutex> hold(lock);
    homePage = address;
}

void veyHtmlLog::SetReportServer(const std::string& baseAddress)
{
    std::lock_guard<std::mutex> hold(lock);
    reportServer = baseAddress;
}

void veyHtmlLog::Begin(const char* pageTitle)
{
    Begin(pageTitle, TimeStamp());
}

// Sets the title and stamp and enables the page head. The body is not cleared, so lines logged
// earlier still appear on the page.
void veyHtmlLog::Begin(const char* pageTitle, const std::string& stamp)
{
    std::lock_guard<std::mutex> hold(lock);
    begun = true;
    title = pageTitle ? pageTitle : "";
    timeStamp = stamp;
}

// The caller must hold the lock. The returned text stops inside an open value attribute, so the
// encoded body and then FormTailLocked have to follow directly.
std::string veyHtmlLog::HeadLocked() const
{
    if (!begun)
        return std::string();
    std::string head;
    head += "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n";
    head += "<html lang=\"en\">\n<head>\n  <title>" + Escape(title) + "</title>\n";
    head += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\" />\n";
    head += "<style type=\"text/css\">\n";
    head += "  body    { font-size: 12px; font-family: Verdana, sans-serif; background-color: #999999; }\n";
    head += "  .banner { font-size: 16px; font-weight: bold; }\n";
    head += "  .header { font-size: 18px; font-weight: bold;}\n";
    head += "  li      { margin-bottom: 3px; }\n";
    head += "  .top    { padding: 3px; color: white; background-color: black; text-align: center; }\n";
    head += "  .box    { padding: 5px; width: 600px; background-color: white; border: 1px solid black; "
            "text-align: left; }\n";
    head += "  a:link, a:active, a:visited  { font-family: Verdana, arial, sans-serif; font-size: 12px; "
            "font-style: normal; font-weight: bold; color: #ff0000; text-decoration: none; }\n";
    head += "  a:hover { color: blue; }\n";
    head += "</style>\n</head>\n<body>\n";
    head += "<div align=\"center\">\n<div class=\"box\">\n";
    head += "<div class=\"top\">\n<span class=\"header\">Kestrivane Log Generator</span><br />\n";
    head += "Version 1.12<br />\n";
    head += timeStamp;
    head += "<br />\n";
    if (!homePage.empty())
        head += "<a href=\"" + Escape(homePage) + "\">Home &amp; Support</a><br />\n";
    // Not deployed: the form keeps the log but has nowhere to send it.
    if (!reportServer.empty()) {
        head += "<form name=\"bugsubmit\" action=\"" + Escape(JoinAddress(reportServer, "bugreport.php")) +
                "\" method=\"post\">\n";
        head += "  <input type=\"submit\" name=\"submit\" value=\"Send us this Log\" />\n";
    } else {
        head += "<form name=\"bugsubmit\" method=\"post\" onsubmit=\"return false;\">\n";
        head += "  <input type=\"submit\" name=\"submit\" value=\"Send us this Log\" disabled=\"disabled\" />\n";
    }
    head += "  <input type=\"hidden\" name=\"data\" value=\"";
    return head;
}

std::string veyHtmlLog::FormTailLocked() const
{
    if (!begun)
        return std::string();
    // The leading quote ends the value attribute that HeadLocked left open. The closing div
    // belongs to the "top" block; the two outer blocks are closed by Write.
    return "\" />\n</form>\n</div>\n<br />\n";
}

std::string veyHtmlLog::GetHead() const
{
    std::lock_guard<std::mutex> hold(lock);
    return HeadLocked();
}

std::string veyHtmlLog::GetFormTail() const
{
    std::lock_guard<std::mutex> hold(lock);
    return FormTailLocked();
}

std::string veyHtmlLog::GetBody() const
{
    std::lock_guard<std::mutex> hold(lock);
    return body;
}

// The text goes in as it is, which lets callers use tags such as font; plain text containing
// special characters needs Escape first. The lock covers the whole line, so lines of different
// threads do not mix.
void veyHtmlLog::AppendLine(const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock);
    if (depth == 0)
        body += text + "<br />\n";
    else
        body += Blanks(depth + 3u) + "<li>" + text + "</li>\n";
}

void veyHtmlLog::AddLine(const std::string& text)
{
    AppendLine(text);
}

void veyHtmlLog::AddLine(const char* text)
{
    AppendLine(text ? text : "");
}

void veyHtmlLog::AddLine(const std::ostringstream& text)
{
    AppendLine(text.str());
}

void veyHtmlLog::AddLine(const std::stringstream& text)
{
    AppendLine(text.str());
}

void veyHtmlLog::Printf(const char* format, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    // A line that does not fit is cut to 511 characters plus the terminator.
    std::vsnprintf(buffer, sizeof(buffer), format, arguments);
    va_end(arguments);
    AppendLine(buffer);
}

// Opens a list that later lines fall into until EndSection, so the two must be paired. At depth 0
// the title is a plain bold line; deeper, it is a list item.
void veyHtmlLog::BeginSection(const std::string& sectionTitle)
{
    std::lock_guard<std::mutex> hold(lock);
    if (depth == 0) {
        body += Blanks(3) + "<b>" + sectionTitle + "</b><br />\n";
        body += Blanks(4) + "<ul>\n";
    } else {
        // The item stays open, because the nested list belongs inside it; EndSection closes it
        // after the list.
        body += Blanks(depth + 3u) + "<li><b>" + sectionTitle + "</b>\n";
        body += Blanks(depth + 4u) + "<ul>\n";
    }
    ++depth;
}

void veyHtmlLog::EndSection()
{
    std::lock_guard<std::mutex> hold(lock);
    // A surplus EndSection is ignored, so the depth cannot fall below 0.
    if (depth == 0)
        return;
    // Lowered before the tag is written, so the indent matches that of the opening tag: a list
    // opened at depth 1 starts and ends with 5 blanks.
    --depth;
    body += Blanks(depth + 4u) + "</ul>\n";
    if (depth > 0)
        body += Blanks(depth + 3u) + "</li>\n";
}

void veyHtmlLog::AddBanner(const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock);
    body += "<br /><br /><span class=\"banner\">" + text + "</span><br />\n<hr noshade=\"noshade\" /><br />\n";
}

// The name is taken as markup, unescaped; text values were already escaped and quoted by the
// overloads that call this.
void veyHtmlLog::AppendValue(const char* name, const std::string& value)
{
    AppendLine(std::string(name ? name : "") + value);
}

void veyHtmlLog::AddValue(const char* name, unsigned int value)
{
    AppendValue(name, Streamed(value));
}

void veyHtmlLog::AddValue(const char* name, int value)
{
    AppendValue(name, Streamed(value));
}

void veyHtmlLog::AddValue(const char* name, long value)
{
    AppendValue(name, Streamed(value));
}

void veyHtmlLog::AddValue(const char* name, unsigned long value)
{
    AppendValue(name, Streamed(value));
}

void veyHtmlLog::AddValue(const char* name, long long value)
{
    AppendValue(name, Streamed(value));
}

void veyHtmlLog::AddValue(const char* name, unsigned long long value)
{
    AppendValue(name, Streamed(value));
}

void veyHtmlLog::AddValue(const char* name, double value)
{
    AppendValue(name, Streamed(value));
}

void veyHtmlLog::AddValue(const char* name, bool value)
{
    AppendValue(name, value ? "true" : "false");
}

// Without this overload a string literal would convert to const void*, and its address would be
// logged instead of its text. A null pointer is shown as empty quotes.
void veyHtmlLog::AddValue(const char* name, const char* value)
{
    AppendValue(name, "\"" + Escape(value ? value : "") + "\"");
}

void veyHtmlLog::AddValue(const char* name, const std::string& value)
{
    AppendValue(name, "\"" + Escape(value) + "\"");
}

void veyHtmlLog::AddValue(const char* name, const void* value)
{
    // The address is logged in decimal, so 0x10 appears as 16 and null as 0.
    AppendValue(name, Streamed((unsigned long long)reinterpret_cast<uintptr_t>(value)));
}

void veyHtmlLog::AddByteSize(const char* name, DWORD bytes)
{
    std::string size;
    // The limits are powers of ten, while the divisors are powers of two. Exactly 1000 still reads
    // "1000 Bytes", 1536 becomes "1.5 KiloBytes" and 2097152 becomes "2 MegaBytes".
    if (bytes > 1000000000u)
        size = Streamed(bytes / 1073741824.0) + " GigaBytes";
    else if (bytes > 1000000u)
        size = Streamed(bytes / 1048576.0) + " MegaBytes";
    else if (bytes > 1000u)
        size = Streamed(bytes / 1024.0) + " KiloBytes";
    else
        size = Streamed(bytes) + " Bytes";
    AppendValue(name, size);
}

// Zero is neither logged nor a failure. Other codes are logged, but only negative ones, such as
// 0x80004005, return true; a positive success code like 1 leaves a line and returns false.
bool veyHtmlLog::CheckResult(const char* interfaceName, HRESULT result)
{
    if (result == 0)
        return false;
    char line[128];
    std::snprintf(line, sizeof(line), "%s: <font color=\"#770000\">Error 0x%x Occurred.</font>", interfaceName,
                  (unsigned)result);
    AppendLine(line);
    return result < 0;
}

bool veyHtmlLog::CheckDirect3D(HRESULT result)
{
    return CheckResult("Direct3D", result);
}

bool veyHtmlLog::CheckDirectSound(HRESULT result)
{
    return CheckResult("DirectSound", result);
}

bool veyHtmlLog::CheckDirectPlayVoice(HRESULT result)
{
    // This code is positive, so CheckResult would not call it a failure either; testing for it
    // first keeps it out of the log.
    const HRESULT pending = 0x150010;
    return result != pending && CheckResult("DirectPlayVoice", result);
}

bool veyHtmlLog::CheckDirectPlay(HRESULT result)
{
    const HRESULT pending = 0x15800E;
    return result != pending && CheckResult("DirectPlay", result);
}

bool veyHtmlLog::CheckDirectInput(HRESULT result)
{
    return CheckResult("DirectInput", result);
}

bool veyHtmlLog::CheckDirectMusic(HRESULT result)
{
    return CheckResult("DirectMusic", result);
}

bool veyHtmlLog::AddException(const std::exception&)
{
    return true;
}

// Writes everything collected so far and keeps it, so a later call replaces the file with a longer
// page. Mode 2 also opens the page in the browser.
void veyHtmlLog::Write(int mode)
{
    std::string name;
    std::string page;
    {
        // The page is copied together under the lock and written after its release, so other
        // threads can log during the disk access. The browser step must also stay outside this
        // block, because GetPageAddress takes the same lock.
        std::lock_guard<std::mutex> hold(lock);
        if (!hasFileName)
            return;
        name = fileName;
        // Base64 contains no quotes or angle brackets, so the body cannot end the form field
        // early.
        page = HeadLocked() + Base64Encode(body.data(), body.size()) + FormTailLocked() + body +
               "</div>\n</div>\n</body>\n</html>";
    }
    // After a failed write the browser is not opened, which would show an old page or none.
    if (!WriteWholeFile(name.c_str(), page.data(), (DWORD)page.size()))
        return;
    if (mode == 2)
        OpenInBrowser();
}

std::string veyHtmlLog::GetPageAddress() const
{
    std::string name;
    {
        std::lock_guard<std::mutex> hold(lock);
        if (!hasFileName)
            return std::string();
        name = fileName;
    }
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(ResolveFileName(name.c_str()), error);
    if (error)
        return std::string();
    // The path is made absolute and its "." and ".." parts are removed before encoding, since the
    // browser does not know this program's current directory.
    return "file://" + PercentEncodePath(path.lexically_normal().string());
}

void veyHtmlLog::OpenInBrowser()
{
    // The address is empty when no file name is set or the path cannot be made absolute; nothing
    // is opened then.
    std::string address = GetPageAddress();
    if (!address.empty())
        ShellOpen(address.c_str(), nullptr);
}

} // namespace VEY
