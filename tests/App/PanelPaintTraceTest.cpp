/*
 * Tests that PanelPaintTrace is installed only when VELQUIST_PAINT_TRACE names a path it can use.
 * They also check that it appends one line of start, end and CPU figures for each paint of a
 * widget marked as a notch panel, and none for other widgets.
 */
#include "App/PanelPaintTrace.h"
#include "UI/NotchPanelMark.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velquist;

namespace {

struct Line
{
    long long start = 0, end = 0, cpu = -1;
};

std::vector<Line> readLines(const std::string& path)
{
    std::vector<Line> lines;
    std::ifstream in(path);
    Line line;
    // Reading stops at the first field that is not a number; a line cut short is dropped.
    while (in >> line.start >> line.end >> line.cpu)
        lines.push_back(line);
    return lines;
}

QApplication& application()
{
    return *static_cast<QApplication*>(QCoreApplication::instance());
}

TEST(PanelPaintTraceTest, IsInstalledOnlyWhenAsked)
{
    // Unset first, so a variable inherited from the shell cannot install a trace; a folder that
    // does not exist also yields none.
    qunsetenv("VELQUIST_PAINT_TRACE");
    EXPECT_EQ(PanelPaintTrace::fromEnvironment(application()), nullptr);
    qputenv("VELQUIST_PAINT_TRACE", "/nonexistent-folder/trace");
    EXPECT_EQ(PanelPaintTrace::fromEnvironment(application()), nullptr);
    qunsetenv("VELQUIST_PAINT_TRACE");
}

TEST(PanelPaintTraceTest, WritesALineForEachPaintOfAPanelWindowAndNoneForOthers)
{
    QTemporaryDir folder;
    const std::string path = (folder.path() + "/trace").toStdString();
    qputenv("VELQUIST_PAINT_TRACE", QByteArray::fromStdString(path));
    const auto trace = PanelPaintTrace::fromEnvironment(application());
    // Unset straight away, so later tests start without it.
    qunsetenv("VELQUIST_PAINT_TRACE");
    ASSERT_NE(trace, nullptr);

    QWidget panel;
    markAsNotchPanel(&panel);
    panel.resize(120, 40);
    QWidget other;
    other.resize(120, 40);
    panel.show();
    other.show();
    // The paints from showing land here and are counted in `before`, so only the explicit repaints
    // are checked.
    QCoreApplication::processEvents();
    const std::size_t before = readLines(path).size();

    other.repaint();
    EXPECT_EQ(readLines(path).size(), before) << "another window's paint was traced";
    // repaint paints at once, and the file is read straight after, so each traced paint must be
    // written by then.
    panel.repaint();
    panel.repaint();
    const std::vector<Line> lines = readLines(path);
    ASSERT_EQ(lines.size(), before + 2);
    for (std::size_t i = before; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].start, lines[i].end);
        EXPECT_GE(lines[i].cpu, 0);
    }
    // The two paints run one after the other, so the first ends no later than the second starts.
    EXPECT_LE(lines[before].end, lines[before + 1].start);
}

} // namespace
