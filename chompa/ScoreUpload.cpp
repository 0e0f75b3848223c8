/*
 * Turns a finished round into a request to the score server, and the server's answer into console
 * lines and choices for the caller. RunUpload leads the way: it refuses what cannot be sent,
 * builds the payload, passes it through the caller's encode and get functions, interprets the
 * reply and may prepare a link holding the same encoded payload. Other functions decide when a
 * click, a top ten download or an automatic upload is due. Nothing here keeps state between calls;
 * times and settings come in as arguments.
 */
#include "chompa/ScoreUpload.h"

#include "chompa/GameScoring.h"
#include "vey/core/veyBase64.h"
#include "vey/core/veyRC4.h"
#include "vey/core/veyText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <locale>
#include <sstream>

namespace {

// The multipliers the score server uses too.
constexpr DWORD kCheckComboFish = 37;
constexpr DWORD kCheckSchoolPoints = 11;
constexpr double kCheckSizeSum = 100000.0;

// The classic locale fixes the decimal point as '.', whatever the program's global locale is; text
// that is no number gives 0.
double ParseDecimal(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return in.fail() ? 0.0 : value;
}

// Leading white space, an optional sign, digits; 0 when there are none.
int LeadingInt(const std::string& text, size_t from, size_t* end = nullptr)
{
    size_t i = from;
    while (i < text.size() && std::isspace((unsigned char)text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // The cap inside the loop keeps long digit runs from overflowing value, and INT_MAX + 1 still
    // lets -2147483648 come out exactly; the positive case is clamped on return.
    for (; i < text.size() && std::isdigit((unsigned char)text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > (long long)INT_MAX + 1)
            value = (long long)INT_MAX + 1;
    }
    value = negative ? -value : value;
    if (end)
        *end = i;
    return (int)std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value));
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower((unsigned char)text[i]) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

// Works on the text form because that text is itself a payload field, so a receiver computing from
// it meets the same rounding. With 10 combo fish, "12.5" and 300 school points: 10 * 37 + 300 * 11
// + 1250000 = 1253670. The sum wraps modulo 2^32.
DWORD UploadCheckValue(DWORD comboFish, const std::string& eatenSizeSumText, DWORD schoolPoints)
{
    double sizeSum = ParseDecimal(eatenSizeSumText);
    DWORD sizePart = (DWORD)(unsigned long long)std::llround(std::fabs(sizeSum) * kCheckSizeSum);
    return comboFish * kCheckComboFish + schoolPoints * kCheckSchoolPoints + sizePart;
}

DWORD UploadCheckValue(const RoundCounters& counters)
{
    return UploadCheckValue(counters.comboFish, VEY::ToString(counters.eatenSizeSum), counters.schoolPoints);
}

std::string UploadRefusal(const UploadSnapshot& snapshot)
{
    // The payload is joined with ':' and has no escaping, so a colon inside a field would upset
    // the split; the name and password are the free text among the fields.
    if (snapshot.password.find(':') != std::string::npos)
        return "Your password contains \":\", which cannot be sent with a score. Please change it on the score site "
               "and type the new one.";
    if (snapshot.playerName.find(':') != std::string::npos)
        return "Your name contains \":\", which cannot be sent with a score.";
    return std::string();
}

// The fields carry no names, so moving or inserting one changes the meaning of those after it. The
// size sum is formatted once and used for both the check and its own field, so that the two agree.
std::string BuildUploadPayload(const UploadSnapshot& s)
{
    const RoundCounters& c = s.counters;
    std::string sizeSum = VEY::ToString(c.eatenSizeSum);
    DWORD check = UploadCheckValue(c.comboFish, sizeSum, c.schoolPoints);
    const std::string fields[22] = {
        VEY::ToString((unsigned)kBuildNumber),
        VEY::ToString((unsigned)check),
        s.playerName,
        VEY::ToString((unsigned)s.species),
        VEY::ToString((unsigned)c.roundStart),
        VEY::ToString((unsigned)c.fishEaten),
        VEY::ToString((unsigned)c.specialUses),
        VEY::ToString(s.size),
        sizeSum,
        VEY::ToString((unsigned)c.frenzyCount),
        VEY::ToString((unsigned)c.comboBonusSum),
        VEY::ToString((unsigned)c.schoolPoints),
        VEY::ToString((unsigned)c.comboFish),
        VEY::ToString((unsigned)c.longestCombo),
        VEY::ToString((unsigned)c.combos),
        VEY::ToString((unsigned)c.comboTrianglePoints),
        VEY::ToString(c.largestEaten),
        VEY::ToString(c.smallestEaten),
        VEY::ToString((unsigned)c.jellyPickups),
        VEY::ToString((unsigned)c.escapedSmaller),
        VEY::ToString((unsigned)c.escapedLarger),
        s.password,
    };
    std::string payload;
    for (size_t i = 0; i < 22; ++i) {
        if (i)
            payload += ':';
        payload += fields[i];
    }
    return payload;
}

// Encrypts the payload with RC4 under the secret followed by fresh random bytes, the whole key
// reversed. The random part is appended unencrypted after the ciphertext, so a receiver that knows
// the secret can rebuild the key.
std::string EncodeUploadPayload(const std::string& payload, const std::array<BYTE, VEY::kUploadSecretSize>& secret,
                                GameRandom& random)
{
    std::array<BYTE, kUploadKeySize> key;
    std::copy(secret.begin(), secret.end(), key.begin());
    for (size_t i = VEY::kUploadSecretSize; i < kUploadKeySize; ++i)
        key[i] = (BYTE)random.RandomInt(1, 255);
    std::string reversed(key.rbegin(), key.rend());
    std::string data = payload;
    VEY::RC4Crypt(data, reversed);
    data.append(key.begin() + VEY::kUploadSecretSize, key.end());
    std::fill(key.begin(), key.end(), 0);
    std::fill(reversed.begin(), reversed.end(), '\0');
    std::string text = VEY::Base64Encode(data.data(), data.size());
    // In a query string '+' would be read as a blank.
    std::replace(text.begin(), text.end(), '+', '.');
    std::replace(text.begin(), text.end(), ' ', ',');
    return text;
}

// Accepts https to any host, but plain http only to this machine: localhost, [::1] or 127.x.x.x,
// where the request does not cross the network.
bool IsSecureServiceAddress(const std::string& address)
{
    if (StartsWithNoCase(address, "https://"))
        return address.size() > 8;
    if (!StartsWithNoCase(address, "http://"))
        return false;
    std::string rest = address.substr(7);
    size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    // user:password@ is no part of the host.
    size_t at = authority.rfind('@');
    // localhost@elsewhere:80 leaves elsewhere:80, so what stands before the '@' cannot pass as the
    // host.
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host;
    // A bracketed IPv6 address holds colons itself, so it is cut at the bracket, not at the first
    // ':'.
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (host.compare(0, 4, "127.") != 0)
        return false;
    int parts = 0;
    size_t i = 0;
    // Running i up to host.size() itself lets a trailing dot yield an empty part, which is
    // refused: 127.0.0. fails, as does 127.1 with its two parts.
    while (i <= host.size()) {
        size_t dot = host.find('.', i);
        std::string part = host.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        // The order matters: std::stoi throws on an empty or non-numeric part, so the earlier
        // tests must have ruled these out.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), ::isdigit) ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        i = dot + 1;
    }
    return parts == 4;
}

std::string ServiceAddressProblem(const std::string& address, const char* what)
{
    if (address.empty())
        return std::string("The ") + what + " is not set up in this installation.";
    if (!IsSecureServiceAddress(address))
        return std::string("The ") + what + " address must begin with https://; nothing was sent.";
    return std::string();
}

std::string UploadRequestAddress(const std::string& scoreServer, const std::string& encoded)
{
    return VEY::JoinAddress(scoreServer, "addchompascore.php") + "?p=" + encoded;
}

std::string Top10RequestAddress(const std::string& scoreSite)
{
    return VEY::JoinAddress(scoreSite, "top10.php");
}

// "1 42 15000 3" gives code 1, rank 42, 15000 points and 3 updates left. Codes other than 1 and 2
// return without these values, and values missing from the end stay 0.
UploadReply ParseUploadReply(const std::string& text)
{
    UploadReply reply;
    size_t at = 0;
    reply.code = LeadingInt(text, 0, &at);
    if (reply.code != 1 && reply.code != 2)
        return reply;
    int values[3] = {0, 0, 0};
    for (int& value : values) {
        at = text.find(' ', at);
        if (at == std::string::npos)
            break;
        value = LeadingInt(text, at + 1, &at);
    }
    reply.rank = values[0];
    reply.points = values[1];
    reply.updatesLeft = (DWORD)values[2];
    return reply;
}

// saveLink and showUploadButton are separate offers: a wrong password allows another try but gives
// no link, code -1 gives a link but no button, and -6 and -2 set neither. RunUpload may still
// withdraw the link.
UploadOutcome InterpretUploadReply(bool gotReply, const std::string& text, const std::string& scoreSite,
                                   const std::string& makerSite)
{
    UploadOutcome out;
    auto line = [&out](DWORD color, const std::string& message) { out.lines.push_back({color, message}); };
    if (!gotReply) {
        line(kConsoleRed, "Failed, Check your internet connection and try again!");
        out.saveLink = true;
        out.showUploadButton = true;
        return out;
    }
    UploadReply reply = ParseUploadReply(text);
    switch (reply.code) {
    case -54:
        line(kConsoleRed, "Updating Scores has been Temporarily Disabled!");
        out.saveLink = out.showUploadButton = true;
        break;
    case -13:
        line(kConsoleInformation, "You're out of updates! Upgrade your ID for more or wait until tomorrow.");
        out.saveLink = out.showUploadButton = true;
        break;
    case -10:
        line(kConsoleInformation, "Invalid Password, Please Try Again!");
        out.showUploadButton = true;
        break;
    case -9:
        line(kConsoleInformation, "Kestrivane ID Invalid. Register at " + makerSite + "!");
        out.showUploadButton = true;
        break;
    case -6:
        line(kConsoleRed, "OH NO! YOU'VE BEEN BANNED!");
        break;
    case -4:
        line(kConsoleRed, "Failed database update, try again later please.");
        out.saveLink = out.showUploadButton = true;
        break;
    case -3:
        line(kConsoleRed, "Failed database update, please try again later.");
        out.saveLink = out.showUploadButton = true;
        break;
    case -2:
        line(kConsoleInformation, "Your game is out of date, check " + makerSite + " for updates.");
        break;
    case -1:
        line(kConsoleRed, "Failed synchronizing, Corrupt data was sent.");
        out.saveLink = true;
        break;
    case 1:
    case 2: {
        bool ranked = reply.code == 1;
        DWORD color = ranked ? kConsoleGreen : kConsoleInformation;
        line(color, std::string(ranked ? "Congratulations!" : "Try harder!") + " You are ranked #" +
                        std::to_string(reply.rank) + " with " + VEY::FormatWithCommas(reply.points) + " points.");
        line(color, "Visit " + scoreSite + " to view the online scoreboard!");
        // A count of -1 from the server becomes 0xFFFFFFFF as a DWORD and leaves this line out.
        if (reply.updatesLeft != 0xFFFFFFFFu)
            line(kConsoleWhite, "You have " + std::to_string((int)reply.updatesLeft) + " updates left! " +
                                    (ranked ? "Register for more!" : "Upgrade your Kestrivane ID for more!"));
        break;
    }
    default:
        line(kConsoleRed, "An unknown error occured while synching.");
        line(kConsoleWhite, text);
        out.saveLink = out.showUploadButton = true;
        break;
    }
    return out;
}

std::string UploadClickRefusal(bool uploadRunning, DWORD now, DWORD nextUploadTime)
{
    if (uploadRunning)
        return "There is an upload in progress, please be patient.";
    // Equality still refuses, and the test keeps the unsigned difference from wrapping. With 2500
    // ms left, 2500 / 1000 + 1 gives 3 seconds; with 0 left it gives 1.
    if (now <= nextUploadTime)
        return "Please wait " + std::to_string((nextUploadTime - now) / 1000 + 1) + " seconds to update again.";
    return std::string();
}

bool Top10DownloadDue(DWORD now, DWORD lastDownload)
{
    // Clamped to 0 while now is within the first interval, where the subtraction would wrap; then
    // only a lastDownload of 0 is due.
    DWORD cutoff = now > kTop10Interval ? now - kTop10Interval : 0;
    return lastDownload == 0 || lastDownload <= cutoff;
}

std::string UploadLinkFileName(const std::string& name, DWORD number)
{
    // Only the name's own letters, so a name can never reach outside the folder.
    std::string safe;
    for (char c : name) {
        if (std::isalnum((unsigned char)c) || c == ' ')
            safe += c;
    }
    return safe + " - " + VEY::FormatWithCommas((int)number) + ".lnk";
}

std::string UploadLinkTarget(const std::string& scoreSite, const std::string& encoded)
{
    std::string key = encoded;
    // The '=' padding follows from the text's length, so dropping it loses no data.
    key.erase(std::remove(key.begin(), key.end(), '='), key.end());
    return VEY::JoinAddress(scoreSite, "savedkey.php") + "?key=" + key;
}

// From 15000 points on, a round either uploads at once or offers the button, never both: 20000
// with a threshold of 25000 gets the button. Lower scores get neither, but any score other than 0
// is recorded.
GameOverChoice ChooseAfterGameOver(DWORD score, bool autoUploadChecked, DWORD autoUploadThreshold)
{
    GameOverChoice choice;
    if (score >= kBeginnerScore) {
        choice.uploadNow = autoUploadChecked && score >= autoUploadThreshold;
        choice.showUploadButton = !choice.uploadNow;
    }
    choice.recordScore = score != 0;
    return choice;
}

UploadRun RunUpload(const UploadSnapshot& snapshot, const VEY::veyDeploymentSettings& deployment,
                    const std::function<void(std::string& payload)>& encode,
                    const std::function<bool(const std::string& address, std::string& reply)>& get)
{
    UploadRun run;
    // Checked before all else, so a flagged round ends here with no line added and no request
    // made.
    if (snapshot.flagged) {
        run.silent = true;
        return run;
    }
    // Each refusal below happens before get is called, so nothing has been sent, and the button
    // lets the player try again.
    auto refuse = [&run](const std::string& why) {
        run.outcome.lines.push_back({kConsoleRed, why});
        run.outcome.showUploadButton = true;
        return run;
    };
    std::string problem = UploadRefusal(snapshot);
    if (!problem.empty())
        return refuse(problem);
    problem = ServiceAddressProblem(deployment.GetScoreServer(), "score server");
    if (!problem.empty())
        return refuse(problem);
    if (!deployment.HasUploadSecret())
        return refuse("The score upload is not set up in this installation.");

    // Encoded in place: after encode the string holds the text used both in the request and in the
    // link.
    std::string encoded = BuildUploadPayload(snapshot);
    encode(encoded);
    std::string reply;
    bool gotReply = get(UploadRequestAddress(deployment.GetScoreServer(), encoded), reply);
    run.outcome = InterpretUploadReply(gotReply, reply, deployment.GetScoreSite(), deployment.GetMakerSite());
    // The link would carry the payload; only to a site reached over https.
    if (run.outcome.saveLink && IsSecureServiceAddress(deployment.GetScoreSite())) {
        run.outcome.lines.push_back({kConsoleInformation, kUploadLinkSavedText});
        DWORD number = snapshot.counters.comboTrianglePoints + UploadCheckValue(snapshot.counters);
        run.linkFile = UploadLinkFileName(snapshot.playerName, number);
        run.linkTarget = UploadLinkTarget(deployment.GetScoreSite(), encoded);
    } else {
        // Withdraws the link even when the reply asked for it, so that saveLink is set only
        // together with a file name and target.
        run.outcome.saveLink = false;
    }
    return run;
}
