#include "vey/core/veyBase64.h"
#include "vey/core/veyHtmlLog.h"
#include "tests/support/veyTestPrograms.h"
#include "tests/support/veyTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <thread>

using VEY::veyHtmlLog;
using VEY::Test::ReadFileText;
using VEY::Test::ScopedTempDir;
using VEY::Test::WaitForFile;

namespace {

// Passed to Begin in place of the current time, so that the head can be compared character by
// character.
const char* kStamp = "01:05:09 PM on 07/04/2005";

// Builds the part of the head that is the same with and without a report server. It stops right
// after the stamp, before the line break, because the two forms differ from there on. The title is
// inserted as it is, so a title that needs escaping would not suit this helper.
std::string HeadUpToForm(const std::string& title)
{
    return "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
           "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
           "<html lang=\"en\">\n<head>\n  <title>" +
           title +
           "</title>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\" />\n"
           "<style type=\"text/css\">\n"
           "  body    { font-size: 12px; font-family: Verdana, sans-serif; background-color: #999999; }\n"
           "  .banner { font-size: 16px; font-weight: bold; }\n"
           "  .header { font-size: 18px; font-weight: bold;}\n"
           "  li      { margin-bottom: 3px; }\n"
           "  .top    { padding: 3px; color: white; background-color: black; text-align: center; }\n"
           "  .box    { padding: 5px; width: 600px; background-color: white; border: 1px solid black; text-align: left; }\n"
           "  a:link, a:active, a:visited  { font-family: Verdana, arial, sans-serif; font-size: 12px; font-style: normal; font-weight: bold; color: #ff0000; text-decoration: none; }\n"
           "  a:hover { color: blue; }\n"
           "</style>\n</head>\n<body>\n"
           "<div align=\"center\">\n<div class=\"box\">\n"
           "<div class=\"top\">\n<span class=\"header\">Kestrivane Log Generator</span><br />\n"
           "Version 1.12<br />\n" +
           std::string(kStamp);
}

// Starts by closing the value attribute that the head leaves open; the encoded body belongs
// between the two.
const char* kFormTail = "\" />\n</form>\n</div>\n<br />\n";
const char* kPageEnd = "</div>\n</div>\n</body>\n</html>";

std::string Spaces(int n)
{
    return std::string(n, ' ');
}

} // namespace

TEST(veyHtmlLog, DeployedHeadLinksHomeAndPostsToTheReportScript)
{
    veyHtmlLog log;
    EXPECT_EQ(log.GetHead(), "");
    log.SetHomePage("https://home.example/");
    log.SetReportServer("https://scores.example/cgi/");
    log.Begin("Error Log", kStamp);
    // The expected head ends inside the quotes of the hidden field's value, ready for the encoded
    // body to follow directly.
    EXPECT_EQ(log.GetHead(), HeadUpToForm("Error Log") +
                                 "<br />\n<a href=\"https://home.example/\">Home &amp; Support</a><br />\n"
                                 "<form name=\"bugsubmit\" action=\"https://scores.example/cgi/bugreport.php\" "
                                 "method=\"post\">\n"
                                 "  <input type=\"submit\" name=\"submit\" value=\"Send us this Log\" />\n"
                                 "  <input type=\"hidden\" name=\"data\" value=\"");
    EXPECT_EQ(log.GetFormTail(), kFormTail);

    // One '/' between the base address and the script, whichever way the setting is written.
    log.SetReportServer("https://scores.example");
    // The server is changed after Begin and the head follows, so the address is taken when GetHead
    // runs and not fixed by Begin.
    EXPECT_NE(log.GetHead().find("action=\"https://scores.example/bugreport.php\""), std::string::npos);
}

TEST(veyHtmlLog, UndeployedHeadPointsNowhere)
{
    veyHtmlLog log;
    log.Begin("Error Log", kStamp);
    std::string head = log.GetHead();
    EXPECT_EQ(head, HeadUpToForm("Error Log") +
                        "<br />\n"
                        "<form name=\"bugsubmit\" method=\"post\" onsubmit=\"return false;\">\n"
                        "  <input type=\"submit\" name=\"submit\" value=\"Send us this Log\" disabled=\"disabled\" />\n"
                        "  <input type=\"hidden\" name=\"data\" value=\"");
    // With neither address set, the form has no target, its button is disabled and its onsubmit
    // returns false, so the page links and posts nowhere.
    EXPECT_EQ(head.find("href"), std::string::npos);
    EXPECT_EQ(head.find("action"), std::string::npos);
}

TEST(veyHtmlLog, LinesAndNestedSections)
{
    veyHtmlLog log;
    log.AddLine("x");
    EXPECT_EQ(log.GetBody(), "x<br />\n");

    veyHtmlLog nested;
    // The outermost section is a bold heading followed by a list, while an inner one is a list
    // item that stays open until its own EndSection. Each level indents one blank further: the
    // list of A sits at 4 and the list of B at 5.
    nested.BeginSection("A");
    nested.BeginSection("B");
    nested.AddLine("L");
    nested.EndSection();
    nested.EndSection();
    // One EndSection more than was begun; the expected body shows that it adds no closing tag.
    nested.EndSection();
    EXPECT_EQ(nested.GetBody(), Spaces(3) + "<b>A</b><br />\n" + Spaces(4) + "<ul>\n" + Spaces(4) + "<li><b>B</b>\n" +
                                    Spaces(5) + "<ul>\n" + Spaces(5) + "<li>L</li>\n" + Spaces(5) + "</ul>\n" +
                                    Spaces(4) + "</li>\n" + Spaces(4) + "</ul>\n");

    veyHtmlLog forms;
    // Both stream types are passed to AddLine as objects, without calling str() first.
    std::ostringstream stream;
    stream << "from " << 3;
    std::stringstream both;
    both << "both";
    forms.AddLine(stream);
    forms.AddLine(both);
    forms.AddLine(std::string("string"));
    forms.AddBanner("Banner");
    EXPECT_EQ(forms.GetBody(), "from 3<br />\nboth<br />\nstring<br />\n"
                               "<br /><br /><span class=\"banner\">Banner</span><br />\n"
                               "<hr noshade=\"noshade\" /><br />\n");
}

TEST(veyHtmlLog, PrintfIsCutAt511Characters)
{
    veyHtmlLog log;
    // The formatted text would be 600 + 2 = 602 characters. Only the first 511 are kept, so "-5"
    // is lost, but the line break is added after the cut and stays whole.
    std::string longText(600, 'a');
    log.Printf("%s-%d", longText.c_str(), 5);
    EXPECT_EQ(log.GetBody(), std::string(511, 'a') + "<br />\n");
    veyHtmlLog small;
    small.Printf("Device %u of %s", 2u, "three");
    EXPECT_EQ(small.GetBody(), "Device 2 of three<br />\n");
}

TEST(veyHtmlLog, ValuesInTheirForms)
{
    // Each row calls one overload. The "fish.x" literal matters most: a pointer converts to bool
    // more readily than to std::string, so without an overload for C strings it would be logged as
    // true. Byte sizes stay in bytes up to 1000 and then move to a larger unit, with 1024 as the
    // divisor: 1001 / 1024 = 0.977539. Fractions carry six significant digits.
    struct Case {
        std::function<void(veyHtmlLog&)> add;
        const char* line;
    } cases[] = {
        {[](veyHtmlLog& l) { l.AddValue("Count: ", 4000000000u); }, "Count: 4000000000"},
        {[](veyHtmlLog& l) { l.AddValue("Delta: ", -12); }, "Delta: -12"},
        {[](veyHtmlLog& l) { l.AddValue("Frequency: ", (long long)-9000000000LL); }, "Frequency: -9000000000"},
        {[](veyHtmlLog& l) { l.AddValue("Ratio: ", 1.0 / 3.0); }, "Ratio: 0.333333"},
        {[](veyHtmlLog& l) { l.AddValue("Size: ", 2.5f); }, "Size: 2.5"},
        {[](veyHtmlLog& l) { l.AddValue("Windowed: ", true); }, "Windowed: true"},
        {[](veyHtmlLog& l) { l.AddValue("Windowed: ", false); }, "Windowed: false"},
        {[](veyHtmlLog& l) { l.AddValue("Mesh: ", "fish.x"); }, "Mesh: \"fish.x\""},
        {[](veyHtmlLog& l) { l.AddValue("Mesh: ", std::string("fish.x")); }, "Mesh: \"fish.x\""},
        {[](veyHtmlLog& l) { l.AddValue("Handle ", (const void*)(uintptr_t)4096); }, "Handle 4096"},
        // Text from outside the program cannot add markup to the page.
        {[](veyHtmlLog& l) { l.AddValue("Error Opening Static Mesh: ", "<script>x</script>&\"'.x"); },
         "Error Opening Static Mesh: \"&lt;script&gt;x&lt;/script&gt;&amp;&quot;&#39;.x\""},
        {[](veyHtmlLog& l) { l.AddByteSize("Memory: ", 1000u); }, "Memory: 1000 Bytes"},
        {[](veyHtmlLog& l) { l.AddByteSize("Memory: ", 1001u); }, "Memory: 0.977539 KiloBytes"},
        {[](veyHtmlLog& l) { l.AddByteSize("Memory: ", 1500000u); }, "Memory: 1.43051 MegaBytes"},
        {[](veyHtmlLog& l) { l.AddByteSize("Memory: ", 1000000000u); }, "Memory: 953.674 MegaBytes"},
        {[](veyHtmlLog& l) { l.AddByteSize("Memory: ", 2147483648u); }, "Memory: 2 GigaBytes"},
    };
    for (const Case& c : cases) {
        veyHtmlLog log;
        c.add(log);
        EXPECT_EQ(log.GetBody(), std::string(c.line) + "<br />\n");
    }
    // The ampersands that escaping itself brings in must not be escaped again: "<" becomes "&lt;"
    // and not "&amp;lt;".
    EXPECT_EQ(veyHtmlLog::Escape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

TEST(veyHtmlLog, DirectXResults)
{
    // The return value and the logged line are separate. Only results with the top bit set count
    // as failed, yet a nonzero success code such as 1 is still logged while the call returns
    // false. A null line means that nothing is logged. DirectPlay and DirectPlayVoice each pass
    // over a different code in silence: 0x150010 is quiet for voice but logged for DirectPlay, and
    // 0x15800E the other way round.
    struct Case {
        bool (veyHtmlLog::*check)(HRESULT);
        HRESULT result;
        bool failed;
        const char* line;
    } cases[] = {
        {&veyHtmlLog::CheckDirect3D, 0, false, nullptr},
        {&veyHtmlLog::CheckDirect3D, 1, false, "Direct3D: <font color=\"#770000\">Error 0x1 Occurred.</font>"},
        {&veyHtmlLog::CheckDirect3D, (HRESULT)0x8876086Cu, true,
         "Direct3D: <font color=\"#770000\">Error 0x8876086c Occurred.</font>"},
        {&veyHtmlLog::CheckDirectSound, E_FAIL, true, "DirectSound: <font color=\"#770000\">Error 0x80004005 Occurred.</font>"},
        {&veyHtmlLog::CheckDirectInput, 2, false, "DirectInput: <font color=\"#770000\">Error 0x2 Occurred.</font>"},
        {&veyHtmlLog::CheckDirectMusic, E_FAIL, true, "DirectMusic: <font color=\"#770000\">Error 0x80004005 Occurred.</font>"},
        {&veyHtmlLog::CheckDirectPlayVoice, 0x150010, false, nullptr},
        {&veyHtmlLog::CheckDirectPlayVoice, 0x15800E, false,
         "DirectPlayVoice: <font color=\"#770000\">Error 0x15800e Occurred.</font>"},
        {&veyHtmlLog::CheckDirectPlay, 0x15800E, false, nullptr},
        {&veyHtmlLog::CheckDirectPlay, 0x150010, false, "DirectPlay: <font color=\"#770000\">Error 0x150010 Occurred.</font>"},
    };
    for (const Case& c : cases) {
        veyHtmlLog log;
        EXPECT_EQ((log.*c.check)(c.result), c.failed) << std::hex << c.result;
        EXPECT_EQ(log.GetBody(), c.line ? std::string(c.line) + "<br />\n" : std::string()) << std::hex << c.result;
    }
    veyHtmlLog log;
    // The exception is reported as a failure through the return value, but its text does not reach
    // the body.
    EXPECT_TRUE(log.AddException(std::runtime_error("x")));
    EXPECT_EQ(log.GetBody(), "");
}

TEST(veyHtmlLog, LinesFromTwoThreadsStayWhole)
{
    veyHtmlLog log;
    const int perThread = 2000;
    // Each line carries its thread's letter and a running number, such as "m17", so a mixed or
    // lost line can be told from a whole one.
    auto writer = [&](char name) {
        for (int i = 0; i < perThread; ++i)
            log.AddLine(std::string(1, name) + std::to_string(i));
    };
    std::thread main(writer, 'm');
    std::thread loader(writer, 'l');
    main.join();
    loader.join();

    std::map<std::string, int> seen;
    std::string body = log.GetBody();
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find("<br />\n", start);
        ASSERT_NE(end, std::string::npos);
        ++seen[body.substr(start, end - start)];
        // 7 is the length of the separator "<br />\n", so the search resumes at the next line's
        // first character.
        start = end + 7;
    }
    // Checked before the loop below, because looking up an absent key in the map would add it. The
    // order between the two threads is left open.
    EXPECT_EQ(seen.size(), 2u * perThread);
    for (char name : {'m', 'l'})
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(seen[std::string(1, name) + std::to_string(i)], 1);
}

TEST(veyHtmlLog, WritesThePageWithTheBodyInTheHiddenField)
{
    ScopedTempDir dir;
    veyHtmlLog log;
    log.SetFileName("./output.html");
    log.Begin("Error Log", kStamp);
    log.BeginSection("Start-up");
    log.AddValue("Log file: ", "a & b.html");
    log.EndSection();
    log.Write(1);

    std::string body = log.GetBody();
    std::string page = ReadFileText("output.html");
    // The body appears twice in the page, once as Base64 inside the form and once as readable
    // markup. Encoding is needed because a quote in the body would otherwise end the value
    // attribute.
    std::string encoded = VEY::Base64Encode(body.data(), body.size());
    EXPECT_EQ(page, log.GetHead() + encoded + kFormTail + body + kPageEnd);

    size_t field = page.find("name=\"data\" value=\"");
    ASSERT_NE(field, std::string::npos);
    field += std::string("name=\"data\" value=\"").size();
    // Base64 uses no double quote, so the next one after the field's start marks the end of the
    // value.
    std::string hidden = page.substr(field, page.find('"', field) - field);
    EXPECT_EQ(VEY::Base64Decode(hidden), body);

    // Written again, the page is replaced whole.
    log.AddLine("more");
    log.Write(1);
    EXPECT_NE(ReadFileText("output.html").find("more<br />\n</div>"), std::string::npos);
}

TEST(veyHtmlLog, WritesNothingWithoutAFileOrAFolder)
{
    ScopedTempDir dir;
    veyHtmlLog log;
    log.Begin("Error Log", kStamp);
    // No file name has been set at this point, so there is nowhere to write.
    log.Write(2);
    log.SetFileName("missing/output.html");
    log.Write(1);
    struct stat st;
    // The missing folder must not be created as a side effect of writing.
    EXPECT_NE(stat("missing", &st), 0);
    log.SetFileName(nullptr);
    log.Write(1);
    EXPECT_EQ(log.GetPageAddress(), "");
}

TEST(veyHtmlLog, FailedRunOpensThePageByItsFileAddress)
{
    ScopedTempDir dir;
    mkdir("bin", 0755);
    mkdir("my logs", 0755);
    // Each start adds its arguments to opened.txt.calls, then marks opened.txt.
    VEY::Test::WriteScript("bin/xdg-open", "printf '%s\\n' \"$@\" >> \"$VEY_TEST_OUT.calls\"; "
                                           ": > \"$VEY_TEST_OUT.tmp\"; mv \"$VEY_TEST_OUT.tmp\" \"$VEY_TEST_OUT\"\n");
    // The folder with the script goes to the front of the PATH, so it is found before an installed
    // xdg-open.
    VEY::Test::ScopedPathPrefix path(dir.Path() + "/bin");
    VEY::Test::ScopedEnv out("VEY_TEST_OUT", (dir.Path() + "/opened.txt").c_str());

    veyHtmlLog log;
    log.SetFileName("./my logs/output.html");
    log.Begin("Error Log", kStamp);
    // The address is absolute: the leading "./" is dropped, the folder is put in front and the
    // blank becomes %20.
    EXPECT_EQ(log.GetPageAddress(), "file://" + dir.Path() + "/my%20logs/output.html");

    log.Write(1);
    ASSERT_TRUE(FileExists("my logs/output.html"));
    log.Write(2);
    // The script appends its arguments before it renames the marker into place, so once opened.txt
    // exists the calls file can be read.
    ASSERT_TRUE(WaitForFile("opened.txt"));
    // One start only: the run that did not fail opened nothing.
    EXPECT_EQ(ReadFileText("opened.txt.calls"), "file://" + dir.Path() + "/my%20logs/output.html\n");
}
