/*
 * Checks the path of a score upload: a snapshot of the round is checked for characters it cannot
 * carry, joined into a text payload, enciphered and put into a request address, and the server's
 * reply is turned into console lines, a saved link and an upload button. ServerDecode undoes the
 * encoding independently, so the tests compare what a server would read and not the encoded text,
 * which changes with the random bytes. The last test drives the whole path through RunUpload, with
 * callbacks in place of the network, and relies on the smaller rules tested before it.
 */
#include "chompa/ScoreUpload.h"

#include "tests/support/veyTestSupport.h"
#include "vey/core/veyBase64.h"
#include "vey/core/veyIniFile.h"
#include "vey/core/veyRC4.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A fixed pattern that both ends can rebuild: 3, 10, 17 and so on, wrapping at 256, so that entry
// 37 is 262 - 256 = 6. Neighbouring bytes differ, so a key put together in the wrong order does
// not pass unnoticed.
std::array<BYTE, VEY::kUploadSecretSize> TestSecret()
{
    std::array<BYTE, VEY::kUploadSecretSize> secret;
    for (size_t i = 0; i < secret.size(); ++i)
        secret[i] = (BYTE)(i * 7 + 3);
    return secret;
}

// What the score server does: undo the character swaps, Base64, take the 16 bytes off the
// end, rebuild the key (secret then the 16 bytes, reversed) and decipher.
bool ServerDecode(const std::string& encoded, const std::array<BYTE, VEY::kUploadSecretSize>& secret,
                  std::string& payload, std::string& tail)
{
    // The encoder sends '.' where Base64 has '+', since a '+' in a query string is commonly read
    // as a space.
    std::string text = encoded;
    std::replace(text.begin(), text.end(), '.', '+');
    std::string data = VEY::Base64Decode(text);
    // Data shorter than the random bytes cannot be split. Without this check the unsigned
    // subtraction below would wrap.
    if (data.size() < kUploadRandomSize)
        return false;
    tail = data.substr(data.size() - kUploadRandomSize);
    std::string key(secret.begin(), secret.end());
    key += tail;
    // The whole key is reversed, not its two parts separately: it starts with the last random byte
    // and ends with the first byte of the secret.
    std::reverse(key.begin(), key.end());
    payload = data.substr(0, data.size() - kUploadRandomSize);
    // RC4 is its own inverse, so the same call enciphers and deciphers. The payload is changed in
    // place.
    return VEY::RC4Crypt(payload, key);
}

// An ordinary round that is accepted as it stands; tests change single fields of it. The expected
// payload, check value and link name further down are worked out from these numbers, so changing
// one here means recomputing them.
UploadSnapshot Sample()
{
    UploadSnapshot s;
    s.playerName = "Bob 99";
    s.species = 2;
    s.size = 0.0125f;
    s.password = "hunter2";
    // A reference into the snapshot, so the assignments below fill the snapshot itself.
    RoundCounters& c = s.counters;
    c.roundStart = 183;
    c.fishEaten = 57;
    c.specialUses = 2;
    c.frenzyCount = 3;
    // Exactly 7/16, so it has no rounding error and contributes exactly 43750 to the check value.
    c.eatenSizeSum = 0.4375;
    c.schoolPoints = 23000;
    c.comboFish = 12;
    c.longestCombo = 5;
    c.combos = 3;
    c.comboBonusSum = 18000;
    c.comboTrianglePoints = 5400;
    c.largestEaten = 0.015f;
    c.smallestEaten = 0.0025f;
    c.jellyPickups = 1;
    c.escapedSmaller = 40;
    c.escapedLarger = 31;
    return s;
}

} // namespace

TEST(ScoreUpload, PayloadHasTheTwentyTwoFields)
{
    UploadSnapshot s = Sample();
    // 12 x 37 + 23000 x 11 + 0.4375 x 100000 = 444 + 253000 + 43750.
    EXPECT_EQ(UploadCheckValue(s.counters), 297194u);
    // The order of the fields is the contract with the server and differs from the order of the
    // struct: the size, for instance, comes after the special uses, and the password is last. The
    // check value sits second, ahead of the fields it is computed from.
    EXPECT_EQ(BuildUploadPayload(s), "6000:297194:Bob 99:2:183:57:2:0.0125:0.4375:3:18000:23000:12:5:3:5400:"
                                     "0.015:0.0025:1:40:31:hunter2");
}

TEST(ScoreUpload, CheckValueUsesTheSumAsSent)
{
    // Six significant digits are sent; the check is made over those, as the server sees them.
    RoundCounters c;
    // Sent as 1.23457, which gives 123457; the full value times 100000 would be 123456.789. A
    // check made over the unrounded sum could therefore disagree with the server's.
    c.eatenSizeSum = 1.23456789;
    EXPECT_EQ(UploadCheckValue(c), UploadCheckValue(0, "1.23457", 0));
    EXPECT_EQ(UploadCheckValue(c), 123457u);
    // 0xFFFFFFFF is -1 modulo 2^32, so the product wraps to 2^32 - 37 = 4294967259.
    EXPECT_EQ(UploadCheckValue(0xFFFFFFFFu, "0", 0), 0xFFFFFFFFu * 37u) << "arithmetic wraps at 32 bits";
}

TEST(ScoreUpload, EncodedPayloadDecodesBackWithTheSecret)
{
    // A fixed seed makes the random bytes, and so any failure, repeatable.
    VEY::veyRandom generator(DWORD(4242));
    GameRandom random(generator);
    std::array<BYTE, VEY::kUploadSecretSize> secret = TestSecret();
    // A full payload, a single byte and 500 separators. With the 16 random bytes added, "x"
    // becomes 17 bytes and needs Base64 padding, while 516 bytes divide evenly by three and need
    // none.
    for (const std::string& payload : {BuildUploadPayload(Sample()), std::string("x"), std::string(500, ':')}) {
        std::string encoded = EncodeUploadPayload(payload, secret, random);
        EXPECT_EQ(encoded.find('+'), std::string::npos);
        EXPECT_EQ(encoded.find(' '), std::string::npos);
        // The padding stays on the encoded text, so its length is a multiple of four. It is taken
        // off later, when the link is built.
        EXPECT_EQ(encoded.size() % 4, 0u);
        std::string decoded, tail;
        ASSERT_TRUE(ServerDecode(encoded, secret, decoded, tail));
        EXPECT_EQ(decoded, payload);
        ASSERT_EQ(tail.size(), 16u);
        EXPECT_EQ(tail.find('\0'), std::string::npos) << "the random key bytes are never 0";
    }
    // A wrong secret does not give the payload back.
    std::array<BYTE, VEY::kUploadSecretSize> other = secret;
    // One changed bit in a single byte of the secret is enough to give a different key.
    other[200] ^= 1;
    std::string decoded, tail;
    std::string payload = BuildUploadPayload(Sample());
    std::string encoded = EncodeUploadPayload(payload, secret, random);
    // Decoding still reports success: RC4 has no built-in check and turns any key into some text.
    // Only the content shows that the secret was wrong.
    ASSERT_TRUE(ServerDecode(encoded, other, decoded, tail));
    EXPECT_NE(decoded, payload);
    // Fresh random bytes each time.
    EXPECT_NE(EncodeUploadPayload("same", secret, random), EncodeUploadPayload("same", secret, random));
}

TEST(ScoreUpload, RefusesWhatTheFieldsCannotCarry)
{
    // The colon separates the payload's fields, so one inside a name or password would shift all
    // the fields after it.
    struct Case {
        const char* what;
        void (*change)(UploadSnapshot&);
        bool refused;
    } cases[] = {
        {"an ordinary round", [](UploadSnapshot&) {}, false},
        {"a colon in the password", [](UploadSnapshot& s) { s.password = "pa:ss"; }, true},
        {"a colon in the name", [](UploadSnapshot& s) { s.playerName = "a:b"; }, true},
    };
    for (const Case& c : cases) {
        UploadSnapshot s = Sample();
        c.change(s);
        // An empty string means the snapshot is accepted; otherwise it is the message to show.
        EXPECT_EQ(!UploadRefusal(s).empty(), c.refused) << c.what;
    }
    UploadSnapshot s = Sample();
    s.password = "a:b";
    EXPECT_NE(UploadRefusal(s).find("\":\""), std::string::npos) << "the message names the character";
}

TEST(ScoreUpload, ReplyCodes)
{
    // Two different addresses, so a message that names the wrong one fails the comparison.
    const std::string site = "https://scores.example";
    const std::string maker = "https://id.example";
    struct Line {
        DWORD color;
        std::string text;
    };
    // Codes 1 and 2 are followed by rank, points and updates left. With -1 updates left, the line
    // about them is omitted. With "  +2" the numbers are absent and count as 0, so that line does
    // appear, saying 0 updates. An unknown code, or an empty reply, gives the general error and
    // then the reply's own text. The link is offered where the same data may be worth sending
    // later, as with -4, but not for a wrong password.
    struct Case {
        bool gotReply;
        std::string reply;
        std::vector<Line> lines;
        bool saveLink;
        bool showButton;
    } cases[] = {
        {true, "-54", {{kConsoleRed, "Updating Scores has been Temporarily Disabled!"}}, true, true},
        {true, "-13",
         {{kConsoleInformation, "You're out of updates! Upgrade your ID for more or wait until tomorrow."}}, true, true},
        {true, "-10", {{kConsoleInformation, "Invalid Password, Please Try Again!"}}, false, true},
        {true, "-9", {{kConsoleInformation, "Kestrivane ID Invalid. Register at https://id.example!"}}, false, true},
        {true, "-6", {{kConsoleRed, "OH NO! YOU'VE BEEN BANNED!"}}, false, false},
        {true, "-4", {{kConsoleRed, "Failed database update, try again later please."}}, true, true},
        {true, "-3", {{kConsoleRed, "Failed database update, please try again later."}}, true, true},
        {true, "-2",
         {{kConsoleInformation, "Your game is out of date, check https://id.example for updates."}}, false, false},
        {true, "-1", {{kConsoleRed, "Failed synchronizing, Corrupt data was sent."}}, true, false},
        {true, "1 7 900 -1",
         {{kConsoleGreen, "Congratulations! You are ranked #7 with 900 points."},
          {kConsoleGreen, "Visit https://scores.example to view the online scoreboard!"}},
         false, false},
        {true, "1 3 1234567 4",
         {{kConsoleGreen, "Congratulations! You are ranked #3 with 1,234,567 points."},
          {kConsoleGreen, "Visit https://scores.example to view the online scoreboard!"},
          {kConsoleWhite, "You have 4 updates left! Register for more!"}},
         false, false},
        {true, "2 40 900 3",
         {{kConsoleInformation, "Try harder! You are ranked #40 with 900 points."},
          {kConsoleInformation, "Visit https://scores.example to view the online scoreboard!"},
          {kConsoleWhite, "You have 3 updates left! Upgrade your Kestrivane ID for more!"}},
         false, false},
        {true, "  +2\n", {{kConsoleInformation, "Try harder! You are ranked #0 with 0 points."},
                          {kConsoleInformation, "Visit https://scores.example to view the online scoreboard!"},
                          {kConsoleWhite, "You have 0 updates left! Upgrade your Kestrivane ID for more!"}},
         false, false},
        {true, "5", {{kConsoleRed, "An unknown error occured while synching."}, {kConsoleWhite, "5"}}, true, true},
        // Server text is shown as it is: a format in it stays text.
        {true, "%s%n%d <b>oops</b>",
         {{kConsoleRed, "An unknown error occured while synching."}, {kConsoleWhite, "%s%n%d <b>oops</b>"}}, true, true},
        {true, "", {{kConsoleRed, "An unknown error occured while synching."}, {kConsoleWhite, ""}}, true, true},
        {false, "", {{kConsoleRed, "Failed, Check your internet connection and try again!"}}, true, true},
    };
    for (const Case& c : cases) {
        // Whether a reply came is passed separately, because an empty reply and no reply at all
        // give different messages.
        UploadOutcome out = InterpretUploadReply(c.gotReply, c.reply, site, maker);
        // Stops the test on a different count, as the loop below indexes both lists with the same
        // number.
        ASSERT_EQ(out.lines.size(), c.lines.size()) << c.reply;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(out.lines[i].color, c.lines[i].color) << c.reply << " line " << i;
            EXPECT_EQ(out.lines[i].text, c.lines[i].text) << c.reply << " line " << i;
        }
        EXPECT_EQ(out.saveLink, c.saveLink) << c.reply;
        EXPECT_EQ(out.showUploadButton, c.showButton) << c.reply;
    }
}

TEST(ScoreUpload, ReplyNumbers)
{
    // Leading spaces are skipped and reading stops at the first thing that is not a number, so
    // "abc" gives 0. Numbers that are absent stay 0. After a negative code the rest is ignored:
    // "-10 1 2 3" yields no rank. A code too large for an int is held at 2147483647, and -1
    // updates left becomes 0xFFFFFFFF in the unsigned field.
    struct Case {
        std::string reply;
        int code, rank, points;
        DWORD left;
    } cases[] = {
        {"1 7 900 -1", 1, 7, 900, 0xFFFFFFFFu},
        {"2 40 900 3", 2, 40, 900, 3},
        {"-10 1 2 3", -10, 0, 0, 0},
        {"abc", 0, 0, 0, 0},
        {"  -54 trailing", -54, 0, 0, 0},
        {"1 5", 1, 5, 0, 0},
        {"99999999999", 2147483647, 0, 0, 0},
    };
    for (const Case& c : cases) {
        UploadReply reply = ParseUploadReply(c.reply);
        EXPECT_EQ(reply.code, c.code) << c.reply;
        EXPECT_EQ(reply.rank, c.rank) << c.reply;
        EXPECT_EQ(reply.points, c.points) << c.reply;
        EXPECT_EQ(reply.updatesLeft, c.left) << c.reply;
    }
}

TEST(ScoreUpload, ServiceAddressesMustBeSecure)
{
    // https is accepted in any letter case but needs a host after it; plain http is accepted for
    // loopback hosts alone. The host has to match as a whole: a loopback address that continues
    // with further labels, stands before an '@' or appears in the query belongs to another host
    // and is refused.
    struct Case {
        const char* address;
        bool secure;
    } cases[] = {
        {"https://scores.example", true},
        {"HTTPS://scores.example/base/", true},
        {"http://scores.example", false},
        {"http://127.0.0.1:8080", true},
        {"http://127.1.2.3/x", true},
        {"http://localhost:99", true},
        {"http://[::1]:99/", true},
        {"http://127.0.0.1.evil.example", false},
        {"http://localhost.evil.example", false},
        {"http://evil.example?host=127.0.0.1", false},
        {"http://127.0.0.1@evil.example", false},
        {"ftp://127.0.0.1", false},
        {"https://", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSecureServiceAddress(c.address), c.secure) << c.address;
    // An empty result means there is no problem, so a missing address and a plain http one must
    // both give a text.
    EXPECT_FALSE(ServiceAddressProblem("", "score server").empty());
    EXPECT_FALSE(ServiceAddressProblem("http://scores.example", "score server").empty());
    EXPECT_TRUE(ServiceAddressProblem("https://scores.example", "score server").empty());
}

TEST(ScoreUpload, AddressesAndTheSavedLink)
{
    // The base address may end in a slash or not; exactly one slash comes before the script name
    // either way.
    EXPECT_EQ(UploadRequestAddress("https://s.example/", "AB.C"), "https://s.example/addchompascore.php?p=AB.C");
    EXPECT_EQ(Top10RequestAddress("https://site.example"), "https://site.example/top10.php");
    // The points are grouped by thousands in the file name.
    EXPECT_EQ(UploadLinkFileName("Bob", 1234), "Bob - 1,234.lnk");
    // The dots and slashes of the player's name are removed and the rest is joined, so "../x/Bob"
    // becomes "xBob".
    EXPECT_EQ(UploadLinkFileName("../x/Bob", 5), "xBob - 5.lnk") << "no way out of the folder";
    // The '=' padding is removed from the key in the link.
    EXPECT_EQ(UploadLinkTarget("https://site.example", "QUJD=="), "https://site.example/savedkey.php?key=QUJD");
}

TEST(ScoreUpload, ClickAndDownloadPacing)
{
    // A running upload is reported first, even though the waiting time has already passed here.
    EXPECT_EQ(UploadClickRefusal(true, 5000, 0), "There is an upload in progress, please be patient.");
    // A click 1200 ms after the accepted one: 1800 ms left, shown as 2 seconds.
    EXPECT_EQ(UploadClickRefusal(false, 11200, 13000), "Please wait 2 seconds to update again.");
    // The end of the wait is itself still refused: with 0 ms left it shows 1 second, and 13001 is
    // the first moment that passes.
    EXPECT_EQ(UploadClickRefusal(false, 13000, 13000), "Please wait 1 seconds to update again.");
    EXPECT_EQ(UploadClickRefusal(false, 13001, 13000), "");

    EXPECT_TRUE(Top10DownloadDue(1000, 0)) << "the first always runs";
    EXPECT_FALSE(Top10DownloadDue(1000, 500));
    // 3000500 - 600 = 2999900 ms, just short of the 3000000 ms (50 minutes) between downloads. The
    // next line reaches that exactly and is due.
    EXPECT_FALSE(Top10DownloadDue(3000500, 600));
    EXPECT_TRUE(Top10DownloadDue(3000600, 600));
}

TEST(ScoreUpload, WhatAGameOverOffers)
{
    // A score of 0 is not recorded and offers nothing. An automatic upload needs the setting
    // switched on and a score at or above the threshold. From 15000 points the button appears when
    // no automatic upload starts, so 20000 with a threshold of 50000 gets the button, and 14999 is
    // only recorded.
    struct Case {
        DWORD score;
        bool autoUpload;
        DWORD threshold;
        bool uploadNow, showButton, record;
    } cases[] = {
        {0, true, 15000, false, false, false},       {14999, true, 15000, false, false, true},
        {15000, true, 15000, true, false, true},     {15000, false, 15000, false, true, true},
        {20000, true, 50000, false, true, true},     {50000, true, 50000, true, false, true},
    };
    for (const Case& c : cases) {
        GameOverChoice choice = ChooseAfterGameOver(c.score, c.autoUpload, c.threshold);
        EXPECT_EQ(choice.uploadNow, c.uploadNow) << c.score;
        EXPECT_EQ(choice.showUploadButton, c.showButton) << c.score;
        EXPECT_EQ(choice.recordScore, c.record) << c.score;
    }
}

namespace {

// Writes a settings file into the current folder and loads it, so the caller must already be in a
// temporary one. Each call replaces the file of the call before.
VEY::veyDeploymentSettings Deployment(const std::string& server, const std::string& site, bool withSecret)
{
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (BYTE b : TestSecret()) {
        // Two hex digits for each byte, the high half first: 3 becomes "03" and 10 becomes "0a".
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    VEY::Test::WriteFileText("vey.cfg", "[Deployment]\nScoreServer=" + server + "\nScoreSite=" + site +
                                            "\nMakerSite=https://id.example\n" +
                                            (withSecret ? "UploadSecret=" + hex + "\n" : std::string()));
    VEY::veyIniFile ini("./vey.cfg");
    VEY::veyDeploymentSettings settings;
    // Loading has to succeed even with an empty server, a plain http address or no secret. Those
    // cases are then refused by the upload itself, which is what the test below is after.
    EXPECT_TRUE(settings.Load(ini)) << settings.GetError();
    return settings;
}

} // namespace

TEST(ScoreUpload, OneRunFromSnapshotToConsole)
{
    VEY::Test::ScopedTempDir dir;
    VEY::veyRandom generator(DWORD(1));
    GameRandom random(generator);
    // Each case says whether a request goes out, what comes back and what the player is left with.
    // A flagged snapshot ends silently, with no message and no button. Other refusals before
    // sending show a message and keep the button, but give no link. A site on plain http does not
    // stop the upload, only the link that would point to it.
    struct Case {
        const char* what;
        std::string server;
        std::string site;
        bool secret;
        void (*change)(UploadSnapshot&);
        bool sends;
        const char* reply; // null: no reply
        bool silent;
        bool link;
        bool button;
    } cases[] = {
        {"ranked", "https://s.example", "https://site.example", true, [](UploadSnapshot&) {}, true, "1 7 900 -1",
         false, false, false},
        {"refused by the server", "https://s.example", "https://site.example", true, [](UploadSnapshot&) {}, true,
         "-4", false, true, true},
        {"no reply", "https://s.example", "https://site.example", true, [](UploadSnapshot&) {}, true, nullptr, false,
         true, true},
        {"no reply, the site not secure", "https://s.example", "http://site.example", true, [](UploadSnapshot&) {},
         true, nullptr, false, false, true},
        {"flagged", "https://s.example", "https://site.example", true,
         [](UploadSnapshot& s) { s.flagged = true; }, false, nullptr, true, false, false},
        {"colon in the password", "https://s.example", "https://site.example", true,
         [](UploadSnapshot& s) { s.password = "a:b"; }, false, nullptr, false, false, true},
        {"plain http server", "http://s.example", "https://site.example", true, [](UploadSnapshot&) {}, false,
         nullptr, false, false, true},
        {"loopback server", "http://127.0.0.1:9", "https://site.example", true, [](UploadSnapshot&) {}, true,
         nullptr, false, true, true},
        {"no server", "", "https://site.example", true, [](UploadSnapshot&) {}, false, nullptr, false, false, true},
        {"no secret", "https://s.example", "https://site.example", false, [](UploadSnapshot&) {}, false, nullptr,
         false, false, true},
    };
    for (const Case& c : cases) {
        VEY::veyDeploymentSettings deployment = Deployment(c.server, c.site, c.secret);
        UploadSnapshot snapshot = Sample();
        c.change(snapshot);
        std::vector<std::string> asked;
        // Replaces the payload with its encoded form in place, using the secret of the current
        // case's settings.
        auto encode = [&](std::string& payload) {
            payload = EncodeUploadPayload(payload, deployment.GetUploadSecret(), random);
        };
        // Takes the place of the network: it notes the address asked for and gives the case's
        // reply. Returning false means no reply arrived, which differs from an empty one.
        UploadRun run = RunUpload(snapshot, deployment, encode, [&](const std::string& address, std::string& reply) {
            asked.push_back(address);
            if (!c.reply)
                return false;
            reply = c.reply;
            return true;
        });
        // A refused upload must not make any request, and an accepted one makes a single request
        // without retrying.
        EXPECT_EQ(asked.size(), c.sends ? 1u : 0u) << c.what;
        EXPECT_EQ(run.silent, c.silent) << c.what;
        // Silence and an empty list of lines must go together, so every refusal that is not silent
        // tells the player something.
        EXPECT_EQ(run.silent, run.outcome.lines.empty()) << c.what;
        EXPECT_EQ(run.outcome.saveLink, c.link) << c.what;
        EXPECT_EQ(!run.linkFile.empty(), c.link) << c.what;
        EXPECT_EQ(run.outcome.showUploadButton, c.button) << c.what;
        if (c.sends) {
            std::string prefix = c.server + "/addchompascore.php?p=";
            // Searching backwards from position 0 can match only at the start, so this tests that
            // the address begins with the prefix. The rest of the address is then exactly the
            // encoded payload.
            ASSERT_EQ(asked[0].rfind(prefix, 0), 0u) << c.what;
            std::string payload, tail;
            ASSERT_TRUE(ServerDecode(asked[0].substr(prefix.size()), TestSecret(), payload, tail));
            // Deciphering the address that was really requested shows that the snapshot, the
            // secret and the encoding were joined correctly.
            EXPECT_EQ(payload, BuildUploadPayload(snapshot)) << c.what;
        }
        if (c.link) {
            // 5400 + the check value 297194.
            EXPECT_EQ(run.linkFile, "Bob 99 - 302,594.lnk");
            EXPECT_EQ(run.linkTarget.rfind("https://site.example/savedkey.php?key=", 0), 0u);
            EXPECT_EQ(run.linkTarget.find('='), run.linkTarget.find("key=") + 3) << "no padding left";
            // The note about the saved link comes last, after the lines that explain the failure.
            EXPECT_EQ(run.outcome.lines.back().text, kUploadLinkSavedText);
        }
    }
}
