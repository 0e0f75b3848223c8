/*
 * Chooses a sound font by trying places in order of preference: FluidSynth's own default, a fixed
 * list of paths, then a scan of the usual folders. The first regular file that can be read wins,
 * and the scan runs only when no fixed candidate does. Nothing is remembered, so each call looks
 * at the disk again.
 */
#include "platform/dmusic/soundFont.h"

#include <fluidsynth.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

// stat follows symbolic links, so a link to a real font counts, while a folder with a font's name
// does not.
bool IsReadableFile(const std::string& path)
{
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool HasFontExtension(const std::string& name)
{
    auto endsWith = [&](const char* ext) {
        std::string e(ext);
        // A name shorter than the extension must leave here, or the subtraction below would wrap
        // and substr would throw. Only the tail is lowered, so "Piano.SF2" matches ".sf2".
        if (name.size() < e.size())
            return false;
        std::string tail = name.substr(name.size() - e.size());
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return (char)std::tolower(c); });
        return tail == e;
    };
    return endsWith(".sf2") || endsWith(".sf3");
}

} // namespace

std::string FindGeneralMidiSoundFont()
{
    std::vector<std::string> candidates;
    // These settings exist only to ask for the default path. The string is FluidSynth's
    // allocation, so it is copied into the list and then released with fluid_free.
    if (fluid_settings_t* settings = new_fluid_settings()) {
        char* preset = nullptr;
        if (fluid_settings_dupstr(settings, "synth.default-soundfont", &preset) == FLUID_OK && preset)
            candidates.push_back(preset);
        fluid_free(preset);
        delete_fluid_settings(settings);
    }
    const char* known[] = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf3/default-GM.sf3",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf3/MuseScore_General.sf3", "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/local/share/soundfonts/default.sf2",
    };
    candidates.insert(candidates.end(), std::begin(known), std::end(known));
    for (const std::string& c : candidates)
        if (IsReadableFile(c))
            return c;

    const char* folders[] = {"/usr/share/sounds/sf2", "/usr/share/sounds/sf3", "/usr/share/soundfonts",
                             "/usr/local/share/soundfonts", "/usr/local/share/sounds/sf2"};
    for (const char* folder : folders) {
        DIR* dir = opendir(folder);
        if (!dir)
            continue;
        std::vector<std::string> found;
        while (dirent* entry = readdir(dir)) {
            std::string path = std::string(folder) + "/" + entry->d_name;
            if (HasFontExtension(entry->d_name) && IsReadableFile(path))
                found.push_back(path);
        }
        closedir(dir);
        if (!found.empty()) {
            // readdir gives names in no set order; sorting makes the choice the same on every run.
            // With b.sf2 and a.sf3 in a folder, a.sf3 is taken. Later folders are not opened once
            // one has a font.
            std::sort(found.begin(), found.end());
            return found.front();
        }
    }
    return std::string();
}
