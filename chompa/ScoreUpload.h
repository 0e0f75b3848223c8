#pragma once
// The score upload without its thread and its request: the payload of a finished round,
// its encoding under the deployment's secret, the reading of the server's reply and what
// the console shows for it, the saved link, and the checks made before anything is sent.
#include "chompa/GameRandom.h"
#include "chompa/GameRecords.h"
#include "platform/win32/winTypes.h"
#include "vey/core/veyDeploymentSettings.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

constexpr DWORD kBuildNumber = 6000;
constexpr DWORD kUploadInterval = 3000;
constexpr DWORD kTop10Interval = 3000000;
constexpr size_t kUploadKeySize = 256;
constexpr size_t kUploadRandomSize = kUploadKeySize - VEY::kUploadSecretSize;

constexpr DWORD kConsoleRed = 0xFFFF0000;
constexpr DWORD kConsoleInformation = 0xFFFFFFB8;
constexpr DWORD kConsoleGreen = 0xFF00FF00;
constexpr DWORD kConsoleWhite = 0xFFFFFFFF;

// What the upload sends, copied on the main thread when the upload is accepted, so the
// thread never reads counters that a new round is resetting.
struct UploadSnapshot {
    std::string playerName;
    DWORD species = 0;
    float size = 0.0f;
    RoundCounters counters;
    std::string password;
    // The round's counters were changed outside the rules.
    bool flagged = false;
};

// The check value the score server computes again from the values it receives: so it is
// computed from the values as they are written into the payload.
DWORD UploadCheckValue(DWORD comboFish, const std::string& eatenSizeSumText, DWORD schoolPoints);
DWORD UploadCheckValue(const RoundCounters& counters);

// An empty text when the round may be sent, else the reason for the console: a password or
// name with ':' (which separates the fields) is refused.
std::string UploadRefusal(const UploadSnapshot& snapshot);
// The 22 fields joined with ':'.
std::string BuildUploadPayload(const UploadSnapshot& snapshot);
// RC4 under the secret and 16 fresh random bytes (1..255), the random bytes appended,
// Base64 with '+' as '.' and ' ' as ','.
std::string EncodeUploadPayload(const std::string& payload, const std::array<BYTE, VEY::kUploadSecretSize>& secret,
                                GameRandom& random);

// Score services must be reached over https; plain http only on this machine.
bool IsSecureServiceAddress(const std::string& address);
// An empty text when the address may be used, else the reason for the console.
std::string ServiceAddressProblem(const std::string& address, const char* what);
std::string UploadRequestAddress(const std::string& scoreServer, const std::string& encoded);
std::string Top10RequestAddress(const std::string& scoreSite);

struct UploadReply {
    int code = 0;
    int rank = 0;
    int points = 0;
    DWORD updatesLeft = 0;
};

// The leading decimal integer (0 when there is none), and for codes 1 and 2 the three
// numbers each after the next blank.
UploadReply ParseUploadReply(const std::string& reply);

struct ConsoleLine {
    DWORD color;
    // Shown as it is, never used as a format.
    std::string text;
};

struct UploadOutcome {
    std::vector<ConsoleLine> lines;
    bool saveLink = false;
    bool showUploadButton = false;
};

UploadOutcome InterpretUploadReply(bool gotReply, const std::string& reply, const std::string& scoreSite,
                                   const std::string& makerSite);

// Why a click on the upload button is refused (empty when it is accepted).
std::string UploadClickRefusal(bool uploadRunning, DWORD now, DWORD nextUploadTime);
// Whether the global top ten may be fetched again.
bool Top10DownloadDue(DWORD now, DWORD lastDownload);

// The shortcut's file name and its target.
std::string UploadLinkFileName(const std::string& name, DWORD number);
std::string UploadLinkTarget(const std::string& scoreSite, const std::string& encoded);

struct GameOverChoice {
    bool uploadNow = false;
    bool showUploadButton = false;
    bool recordScore = false;
};

GameOverChoice ChooseAfterGameOver(DWORD score, bool autoUploadChecked, DWORD autoUploadThreshold);

constexpr const char* kUploadAttemptText = "Attempting to upload score...";
constexpr const char* kUploadLinkSavedText = "An upload link for this score has been saved in the log file.";

struct UploadRun {
    // Nothing was sent and nothing is shown (a flagged round).
    bool silent = false;
    UploadOutcome outcome;
    // The shortcut to write, when the outcome saves one; empty otherwise.
    std::string linkFile;
    std::string linkTarget;
};

// One upload from its snapshot to what the console shows, the request made through get
// (address in, reply text out, false for no reply). The caller prints kUploadAttemptText
// first, then the outcome's lines, and writes the shortcut when there is one.
// The payload is encoded in place by encode (EncodeUploadPayload under the secret).
UploadRun RunUpload(const UploadSnapshot& snapshot, const VEY::veyDeploymentSettings& deployment,
                    const std::function<void(std::string& payload)>& encode,
                    const std::function<bool(const std::string& address, std::string& reply)>& get);
