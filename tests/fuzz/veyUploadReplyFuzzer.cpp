// The score upload's reply reader on arbitrary text: every reply, read or not, tells the
// player something.
#include "chompa/ScoreUpload.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string reply(reinterpret_cast<const char*>(data), size);
    ParseUploadReply(reply);
    UploadOutcome outcome = InterpretUploadReply(true, reply, "https://scores.example", "https://maker.example");
    if (outcome.lines.empty() || outcome.lines[0].text.empty())
        std::abort();
    return 0;
}
