/*
 * Tests the platform layer's object creation and its conversions between UTF-8 and UTF-16. The
 * creation test runs a table of class and interface pairs and checks both the result code and the
 * returned pointer. The text tests compare each direction with hand-made code units, then try
 * broken input and buffers that are too small.
 */
#include "platform/com/comObject.h"
#include "platform/dmusic/dmusic.h"
#include "platform/dshow/dshow.h"

#include <gtest/gtest.h>

TEST(CoCreateInstance, HandsOutOnlyTheLayersClasses)
{
    GUID unknown = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
    struct Case {
        const char* what;
        const CLSID* clsid;
        const IID* iid;
        bool aggregate;
        HRESULT result;
    } cases[] = {
        {"loader", &CLSID_DirectMusicLoader, &IID_IDirectMusicLoader8, false, S_OK},
        {"graph", &CLSID_FilterGraph, &IID_IGraphBuilder, false, S_OK},
        {"graph's control", &CLSID_FilterGraph, &IID_IMediaControl, false, S_OK},
        {"loader as a graph", &CLSID_DirectMusicLoader, &IID_IGraphBuilder, false, E_NOINTERFACE},
        {"unknown class", &unknown, &IID_IUnknown, false, REGDB_E_CLASSNOTREG},
        {"aggregated", &CLSID_FilterGraph, &IID_IUnknown, true, CLASS_E_NOAGGREGATION},
    };
    for (const Case& c : cases) {
        // The aggregated case needs a real outer object, so a loader is created for it and
        // released at the end of the loop.
        IUnknown* outer = nullptr;
        IUnknown* dummy = nullptr;
        if (c.aggregate) {
            ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                       reinterpret_cast<void**>(&dummy)),
                      S_OK);
            outer = dummy;
        }
        // Starts as a non-null value, so the failing cases prove that the call itself clears the
        // pointer.
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(CoCreateInstance(*c.clsid, outer, CLSCTX_INPROC_SERVER, *c.iid, &object), c.result) << c.what;
        if (SUCCEEDED(c.result)) {
            ASSERT_NE(object, nullptr);
            // A count of zero shows that creation handed over exactly one reference.
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << c.what;
        } else {
            EXPECT_EQ(object, nullptr) << c.what;
        }
        if (dummy)
            dummy->Release();
    }
}

TEST(WideNames, ConvertBothWays)
{
    // Code units worked out by hand from the UTF-8 and UTF-16 rules.
    struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"base\\music.wav", u"base\\music.wav"},
        {"caf\xC3\xA9", {u'c', u'a', u'f', 0x00E9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
        {"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16ToUtf8(c.utf16.c_str()), c.utf8) << c.utf8;
    }
    // Broken input gives the replacement character, never a crash.
    EXPECT_EQ(Utf8ToUtf16("a\xC3"), (std::u16string{u'a', 0xFFFD}));
    // The literal is split because a hex escape would otherwise take the b as another digit.
    EXPECT_EQ(Utf8ToUtf16("\xFF" "b"), (std::u16string{0xFFFD, u'b'}));
    // A high surrogate without its partner becomes one replacement character, and the x after it
    // survives.
    const char16_t lone[] = {0xD800, u'x', 0};
    EXPECT_EQ(Utf16ToUtf8(lone), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

TEST(WideNames, MultiByteToWideCharCountsAndFills)
{
    // "Fisch\xC3\xA9" is 6 characters of UTF-8 (the last two bytes are one), 7 with its zero.
    const char* name = "Fisch\xC3\xA9";
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0), 7);
    // With an explicit length of 5 no terminator is counted; with -1 it is.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, name, 5, nullptr, 0), 5);
    WCHAR out[8] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, name, -1, out, 8), 7);
    EXPECT_EQ(std::u16string(out), u"Fisch\u00E9");
    WCHAR small[6] = {};
    // Six units cannot hold the seven needed, so the call returns 0.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, name, -1, small, 6), 0);
    EXPECT_EQ(MultiByteToWideChar(1252, 0, name, -1, out, 8), 0);
}
