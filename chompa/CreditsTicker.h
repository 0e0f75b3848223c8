#pragma once
// The credits line that scrolls along the bottom of the menu.
#include <string>

constexpr float kTickerStartX = 1480.0f;

// The game's name and version, a line per role, and an invitation to the online high-score
// list of the score site (left out when no site is deployed).
std::string CreditsTicker(const std::string& scoreSite);
