#pragma once
// Engine text (8-bit) as the wide text the DirectPlay calls take.
#include "platform/dplay/dplayBase.h"

#include <string>

namespace VEY {

// At most 511 characters, each byte one unit; null gives the empty text.
std::u16string ToPlayText(const char* text);

} // namespace VEY
