/*
 * Registers the application to start at login through an XDG autostart desktop entry, and reports,
 * refreshes or removes that registration. enable writes a fresh entry. bringUpToDate rewrites only
 * the keys it owns in an existing enabled entry and keeps every other line and the arguments after
 * the program in Exec. disable deletes the file. Exec values are built by execArgument, which
 * quotes and then string-escapes, and are read back by firstArgument, which undoes both layers in
 * the opposite order.
 */
#include "Platform/Linux/XdgAutostartLoginItem.h"

#include <algorithm>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

namespace velquist {

namespace {

// The first argument of a raw Exec value as the session reads it (its string escapes and quoting
// undone), and how many raw characters it takes; none when its quoting is not closed.
struct FirstArgument
{
    std::string text;
    std::size_t rawLength = 0;
};

std::optional<FirstArgument> firstArgument(std::string_view raw)
{
    // The string escapes first, remembering where each character came from.
    std::string value;
    // `from` maps each unescaped character to the raw index it came from, plus one entry for the
    // end. For raw `/a\sb`, the value is `/a b` and `from` is [0, 1, 2, 4, 5].
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        from.push_back(i);
        // A lone backslash at the very end is kept as it is.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const char escaped = raw[++i];
        value += escaped == 's'   ? ' '
                 : escaped == 'n' ? '\n'
                 : escaped == 't' ? '\t'
                 : escaped == 'r' ? '\r'
                                  : escaped;
    }
    from.push_back(raw.size());
    FirstArgument argument;
    std::size_t end = 0;
    if (value.starts_with('"')) {
        std::size_t i = 1;
        // Inside the quotes, a backslash takes the next character literally.
        for (; i < value.size() && value[i] != '"'; ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            argument.text += value[i];
        }
        if (i == value.size())
            return std::nullopt;
        end = i + 1;
    } else {
        // An unquoted argument ends at the first space or tab, or at the end of the value.
        end = std::min(value.find_first_of(" \t"), value.size());
        argument.text = value.substr(0, end);
    }
    // For raw `"/opt/v q" --x`, the text is `/opt/v q` and rawLength is 9. This lets the caller
    // keep ` --x` exactly as written.
    argument.rawLength = from[end];
    return argument;
}

// The key of a "Key=value" line, spaces around "=" allowed; empty for any other line.
std::string_view keyOf(std::string_view line)
{
    // Leading spaces before a key are kept, so such a line does not match a wanted key.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || line.starts_with('#'))
        return {};
    std::string_view key = line.substr(0, equals);
    while (key.ends_with(' '))
        key.remove_suffix(1);
    return key;
}

std::string_view valueOf(std::string_view line)
{
    // Called only on lines whose key keyOf found, so the '=' is always present.
    std::string_view value = line.substr(line.find('=') + 1);
    while (value.starts_with(' '))
        value.remove_prefix(1);
    return value;
}

// An entry's value is one line: a path that would break it is refused before anything is written.
FileResult refuseControlCharacters(const std::string& path)
{
    for (const char c : path) {
        // A newline would end the value and start a new line; DEL is refused along with the rest.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return {"the application's path holds a control character: " + path};
    }
    return {};
}

} // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(std::filesystem::path executable, std::filesystem::path entry)
    : m_executable(std::move(executable)), m_entry(std::move(entry))
{
}

std::string XdgAutostartLoginItem::stringValue(const std::string& text)
{
    // Only backslashes are doubled: `/a\b` becomes `/a\\b`.
    std::string escaped;
    for (const char c : text) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Exec quoting comes first: `/opt/a$b` becomes `"/opt/a\$b"`. String escaping then doubles each
// backslash and each %, since % starts a field code, giving `"/opt/a\\$b"`.
std::string XdgAutostartLoginItem::execArgument(const std::string& path)
{
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";
        else
            value += c;
    }
    return value;
}

bool XdgAutostartLoginItem::isEnabled() const
{
    // A missing or unreadable entry counts as not registered.
    const FileRead read = FileUtil::read(m_entry, 64 * 1024);
    if (!read.ok())
        return false;
    // A session skips an entry marked hidden or switched off, so it does not count as registered.
    std::istringstream lines(read.bytes);
    std::string line;
    bool inEntryGroup = false;
    // Only lines in the [Desktop Entry] group count, and they are matched as whole lines.
    while (std::getline(lines, line)) {
        if (line.starts_with('['))
            inEntryGroup = line == "[Desktop Entry]";
        else if (inEntryGroup && (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false"))
            return false;
    }
    return true;
}

FileResult XdgAutostartLoginItem::enable()
{
    const std::string path = m_executable.string();
    if (FileResult refused = refuseControlCharacters(path); !refused)
        return refused;
    std::error_code ec;
    std::filesystem::create_directories(m_entry.parent_path(), ec);
    if (ec)
        return {"could not create " + m_entry.parent_path().string() + ": " + ec.message()};
    // TryExec is a plain string value, not a command line, so it takes no Exec quoting.
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Velquist\n"
                             "Exec=" +
                             execArgument(path) + "\nTryExec=" + stringValue(path) +
                             "\n"
                             "Terminal=false\n"
                             "X-GNOME-Autostart-enabled=true\n";
    return FileUtil::writeAtomically(m_entry, text, 0644, FileUtil::ModePolicy::force);
}

FileResult XdgAutostartLoginItem::bringUpToDate() const
{
    const FileRead read = FileUtil::read(m_entry, 64 * 1024);
    // With no entry there is nothing to bring up to date, which is a success.
    if (read.status == FileRead::Status::missing)
        return {};
    if (!read.ok())
        return {"could not read " + m_entry.string() + ": " + read.error};
    // A switched-off entry is left as the user set it.
    if (!isEnabled())
        return {};
    const std::string path = m_executable.string();
    if (FileResult refused = refuseControlCharacters(path); !refused)
        return refused;

    std::vector<std::string> lines;
    std::istringstream stream(read.bytes);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(std::move(line));
    // A file with no [Desktop Entry] group is left untouched.
    const auto group = std::find(lines.begin(), lines.end(), "[Desktop Entry]");
    if (group == lines.end())
        return {};
    std::vector<std::pair<std::string_view, std::string>> wanted{{"Type", "Application"},
                                                                 {"Name", "Velquist"},
                                                                 {"Exec", execArgument(path)},
                                                                 {"TryExec", stringValue(path)},
                                                                 {"Terminal", "false"}};
    // New keys go after the group's last key line, ahead of any blank lines or comments that close
    // the group.
    auto lastKey = group;
    for (auto line = group + 1; line != lines.end() && !line->starts_with('['); ++line) {
        const std::string_view key = keyOf(*line);
        if (key.empty())
            continue;
        lastKey = line;
        const auto it =
            std::find_if(wanted.begin(), wanted.end(), [key](const auto& w) { return w.first == key; });
        // Type, Name and Terminal keep whatever value the file has; they are only struck from the
        // keys to add.
        if (it == wanted.end())
            continue;
        // Exec is rewritten only when its program has our file name. Otherwise it points elsewhere
        // and is kept, but it is still struck so that no second Exec is added. For example,
        // `Exec="/old/velquist" --min` becomes `Exec="/new/velquist" --min`.
        if (key == "Exec") {
            const std::string_view value = valueOf(*line);
            const auto program = firstArgument(value);
            if (!program || std::filesystem::path(program->text).filename() != m_executable.filename()) {
                wanted.erase(it);
                continue;
            }
            *line = "Exec=" + it->second + std::string(value.substr(program->rawLength));
        } else if (key == "TryExec") {
            *line = "TryExec=" + it->second;
        }
        // Struck after its first line, so a repeated key later in the group is left as it is.
        wanted.erase(it);
    }
    std::vector<std::string> added;
    for (const auto& [key, value] : wanted)
        added.push_back(std::string(key) + "=" + value);
    lines.insert(lastKey + 1, added.begin(), added.end());

    std::string text;
    for (const auto& line : lines)
        text += line + "\n";
    // A file without a final newline keeps that form when nothing was added, so an untouched file
    // compares equal below.
    if (!read.bytes.empty() && !read.bytes.ends_with('\n') && added.empty())
        text.pop_back();
    // No write when the text is unchanged.
    if (text == read.bytes)
        return {};
    return FileUtil::writeAtomically(m_entry, text, 0644);
}

FileResult XdgAutostartLoginItem::disable()
{
    std::error_code ec;
    // Removing an entry that does not exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(m_entry, ec);
    if (ec)
        return {"could not remove " + m_entry.string() + ": " + ec.message()};
    return {};
}

} // namespace velquist
