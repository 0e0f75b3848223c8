#pragma once
// Asks the player to run the voice set-up when it has not run, and says what it found.
namespace VEY {

void DirectPlayVoiceSetupPrompt();

} // namespace VEY
