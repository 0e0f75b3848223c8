#pragma once
// Local-time stamps.
#include "platform/win32/windows.h"

#include <string>

namespace VEY {

// ((((year - 2000) * 365 + day of year) * 24 + hour) * 60 + minute) * 60 + second,
// 1 January being day 1; leap days of earlier years are not counted.
DWORD SecondsSince2000();
DWORD SecondsSince2000(const SYSTEMTIME& time);

// "hh:mm:ss AM on mm/dd/yyyy"; hours 13..23 read less 12 with "PM", 0..12 unchanged with "AM".
std::string TimeStamp();
std::string TimeStamp(const SYSTEMTIME& time);

} // namespace VEY
