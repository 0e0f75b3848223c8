/*
 * Feeds literal update lists to ParseUpdateList and checks both its verdict and the UpdateList it
 * fills. Accepted text yields the root's attributes and one entry per file element, in document
 * order. Refused text must leave an emptied list behind, whatever the caller's object held before.
 */
#include "vey/Updater/UpdateList.h"

#include <gtest/gtest.h>

using namespace VEY;

TEST(ParseUpdateList, ReadsTheRootAndEveryFileInOrder)
{
    UpdateList list;
    // Entry values come through as raw text: a size of "x", backslashes in a path and an empty
    // file element are all accepted here, so whoever uses an entry has to check it.
    ASSERT_TRUE(ParseUpdateList("<?xml version=\"1.0\"?>\n"
                                "<veyupdatelist files=\"3\" game=\"Chompa\" version=\"1.2\">\n"
                                "  <file hash=\"0123456789abcdef0123456789abcdef\" size=\"10\">base/fish.tex</file>\n"
                                "  <note>ignored</note>\n"
                                "  <file hash=\"\" size=\"x\">base\\sub\\b.x</file>\n"
                                "  <file/>\n"
                                "</veyupdatelist>\n",
                                list));
    EXPECT_EQ(list.files, 3u);
    EXPECT_EQ(list.game, "Chompa");
    EXPECT_EQ(list.version, "1.2");
    ASSERT_EQ(list.entries.size(), 3u);
    EXPECT_EQ(list.entries[0].hash, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(list.entries[0].size, "10");
    EXPECT_EQ(list.entries[0].path, "base/fish.tex");
    EXPECT_EQ(list.entries[1].hash, "");
    EXPECT_EQ(list.entries[1].size, "x");
    EXPECT_EQ(list.entries[1].path, "base\\sub\\b.x");
    EXPECT_EQ(list.entries[2].hash, "");
    EXPECT_EQ(list.entries[2].size, "");
    EXPECT_EQ(list.entries[2].path, "");
}

TEST(ParseUpdateList, MissingAttributesReadAsEmptyAndTheCountAsItsDefault)
{
    UpdateList list;
    ASSERT_TRUE(ParseUpdateList("<veyupdatelist></veyupdatelist>", list));
    EXPECT_EQ(list.files, 1000u);
    EXPECT_EQ(list.game, "");
    EXPECT_EQ(list.version, "");
    EXPECT_TRUE(list.entries.empty());
    // A count of 0 reads like a missing one, as 1000, while the entries follow the file elements
    // alone: here one.
    ASSERT_TRUE(ParseUpdateList("<veyupdatelist files=\"0\"><file>a</file></veyupdatelist>", list));
    EXPECT_EQ(list.files, 1000u);
    EXPECT_EQ(list.entries.size(), 1u);
}

TEST(ParseUpdateList, RefusesWhatIsNoListDocument)
{
    const char* texts[] = {
        "",
        "Not Found",
        "<html><body>error</body></html>",
        "<veyupdatelist files=\"1\"><file>a</file>",
        "<veyupdatelist files=\"1\"><file>a</wrong></veyupdatelist>",
    };
    for (const char* text : texts) {
        UpdateList list;
        // A value set beforehand shows that a refusal resets the list and does not merely leave it
        // unfilled.
        list.game = "stale";
        EXPECT_FALSE(ParseUpdateList(text, list)) << text;
        EXPECT_TRUE(list.entries.empty());
        EXPECT_EQ(list.game, "");
    }
}

TEST(ParseUpdateList, AUtf8LeadByteAtTheEndEndsTheText)
{
    // The parser steps over a whole UTF-8 sequence at once; a lead byte last in the text must
    // not take it past the end into whatever the string's buffer holds after it.
    const char* leads[] = {"\xc3", "\xe0", "\xf0"};
    for (const char* lead : leads) {
        const std::string unfinished = std::string("<?xml version=\"1.0\"?><veyupdatelist><file>a") + lead;
        // Were the end ignored, \xc3 would step over the zero byte and \xf0 over the zero byte and
        // both x's, and the closing tags would then complete a valid document.
        std::string text = unfinished + '\0' + "xx</file></veyupdatelist>";
        text.resize(unfinished.size());
        UpdateList list;
        EXPECT_FALSE(ParseUpdateList(text, list)) << lead;
        EXPECT_TRUE(list.entries.empty());
    }
}
