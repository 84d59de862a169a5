/*
 * Checks the routing of the project's Log calls once QtLogSink is installed: each line goes to
 * Qt's message handler under a "velquist." category named after its area. Warnings and system
 * lines show by default, and debug lines show only when verbose is on or a filter rule enables the
 * area. A handler installed for each test collects every line into g_lines. TearDown puts back the
 * previous handler, clears the filter rules and removes the sink, so no test sees another's setup.
 */
#include "App/QtLogSink.h"
#include "Shared/Log.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace velquist;

namespace {

struct Line
{
    QtMsgType type;
    std::string category;
    std::string text;
    bool operator==(const Line&) const = default;
};

std::vector<Line> g_lines;

// Qt may pass a null category, which is stored as an empty string so the comparison still works.
void record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_lines.push_back({type, context.category ? context.category : "", text.toStdString()});
}

class QtLogSinkTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        g_lines.clear();
        m_previous = qInstallMessageHandler(record);
    }
    void TearDown() override
    {
        qInstallMessageHandler(m_previous);
        // Clears any rule a test set, so a rule from one test cannot enable debug lines in the
        // next.
        QLoggingCategory::setFilterRules(QString());
        Log::setSink(nullptr);
    }
    void logEachLevel()
    {
        Log::debug("sound", "trace");
        Log::warning("sound", "no sound device");
        Log::system("Velquist: hook server failed to start: busy");
    }

  private:
    QtMessageHandler m_previous = nullptr;
};

TEST_F(QtLogSinkTest, WarningsAndSystemLinesShowByDefaultEachInItsAreasCategory)
{
    QtLogSink::install(false);
    logEachLevel();
    // The debug trace is dropped, and the system line arrives as QtInfoMsg under
    // "velquist.system".
    EXPECT_EQ(g_lines, (std::vector<Line>{
                           {QtWarningMsg, "velquist.sound", "no sound device"},
                           {QtInfoMsg, "velquist.system", "Velquist: hook server failed to start: busy"}}));
}

TEST_F(QtLogSinkTest, VerboseOrARuleShowsTheTraces)
{
    QtLogSink::install(true);
    logEachLevel();
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines.front(), (Line{QtDebugMsg, "velquist.sound", "trace"}));

    g_lines.clear();
    // Setting rules replaces what verbose enabled: after this, only the hooks area passes debug
    // lines and the sound area's line is dropped.
    QLoggingCategory::setFilterRules(QStringLiteral("velquist.hooks.debug=true"));
    Log::debug("sound", "not this area");
    Log::debug("hooks", "this one");
    EXPECT_EQ(g_lines, (std::vector<Line>{{QtDebugMsg, "velquist.hooks", "this one"}}));
}

} // namespace
