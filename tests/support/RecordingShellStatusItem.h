#pragma once

#include "Platform/ShellStatusItem.h"

namespace velquist::test {

// A shell status item that keeps what it was last asked to show; `choose` is the user picking an
// entry in the shell's menu.
class RecordingShellStatusItem final : public ShellStatusItem
{
    Q_OBJECT

  public:
    bool available = true;
    QString iconName;
    std::vector<Entry> entries;
    int shows = 0;

    bool isAvailable() const override { return available; }
    void show(const QString& icon, const std::vector<Entry>& shown) override
    {
        iconName = icon;
        entries = shown;
        ++shows;
    }
    void hide() override { entries.clear(); }
    void choose(const QString& id) { Q_EMIT activated(id); }
};

} // namespace velquist::test
