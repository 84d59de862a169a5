#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquist {

// The application's own arguments, read before anything else happens: asking for help or the
// version, or making a typing mistake, must not open a display, take the lock or write a hook.
// Qt's standard options (-platform, -display, -style, ...) are left for QApplication to take.
class CommandLine
{
  public:
    enum class Action { run, help, version, error };

    static CommandLine parse(const std::vector<std::string_view>& arguments);

    Action action() const { return m_action; }
    bool mockData() const { return m_mockData; }
    bool verbose() const { return m_verbose; }
    // For `error`: what was wrong, without the program name.
    const std::string& error() const { return m_error; }

    static std::string helpText();
    static std::string versionText(std::string_view version);
    // Standard output for help and version, standard error for a mistake; the exit status.
    int report(std::string_view version) const;

  private:
    Action m_action = Action::run;
    bool m_mockData = false;
    bool m_verbose = false;
    std::string m_error;
};

} // namespace velquist
