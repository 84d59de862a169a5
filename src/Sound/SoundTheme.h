#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velquist {

// A sound theme as freedesktop sound themes are laid out: the folders that hold
// its sounds, then those of the themes it inherits, ending with "freedesktop", the theme every
// other falls back to. The sound system plays an event of the theme by its name; this lists what
// the theme offers, so the settings can show it.
class SoundTheme
{
  public:
    static constexpr const char* kFallback = "freedesktop";

    SoundTheme(std::string name, std::vector<std::filesystem::path> folders);
    // `name` and the themes it inherits looked up under each of `roots` (the "sounds" folders of
    // the XDG data folders, most important first). An empty name is the fallback theme.
    static SoundTheme find(const std::string& name, const std::vector<std::filesystem::path>& roots);

    // The fallback theme where Debian installs it.
    static SoundTheme freedesktop();

    const std::string& name() const { return m_name; }
    const std::vector<std::filesystem::path>& folders() const { return m_folders; }

    // The names of its sounds: each sound file (".oga", ".ogg", ".wav", exact case) of its folders
    // without the extension, once each, sorted.
    std::vector<std::string> eventNames() const;

  private:
    std::string m_name;
    std::vector<std::filesystem::path> m_folders;
};

} // namespace velquist
