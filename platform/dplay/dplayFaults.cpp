/*
 * Keeps at most one planned failure per kind of call in a locked map: a new plan replaces the old,
 * and a lookup either counts down its skips or hands out the result.
 */
#include "platform/dplay/dplayFaults.h"

#include <map>
#include <mutex>

namespace {

struct Planned {
    int skip;
    HRESULT result;
};

std::mutex plannedLock;
std::map<DplayCall, Planned> planned;

} // namespace

void DplayFailCall(DplayCall call, int skip, HRESULT result)
{
    std::lock_guard<std::mutex> hold(plannedLock);
    planned[call] = {skip, result};
}

void DplayClearFailures()
{
    std::lock_guard<std::mutex> hold(plannedLock);
    planned.clear();
}

HRESULT DplayInjectedFailure(DplayCall call)
{
    std::lock_guard<std::mutex> hold(plannedLock);
    auto it = planned.find(call);
    if (it == planned.end())
        return S_OK;
    // With skip 2, two calls pass, the third fails and the fourth passes again.
    if (it->second.skip > 0) {
        --it->second.skip;
        return S_OK;
    }
    HRESULT result = it->second.result;
    planned.erase(it);
    return result;
}
