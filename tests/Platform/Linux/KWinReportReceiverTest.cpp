#include "Platform/Linux/KWinReportReceiver.h"

#include "support/PrivateBus.h"
#include "support/WaitUntil.h"

#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QSignalSpy>
#include <QThread>
#include <future>
#include <gtest/gtest.h>
#include <list>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace velquist;

namespace {

const QString path = QStringLiteral("/Velquist/KWinReport");
const QString interface = QStringLiteral("org.velquist.KWinReport");

// The receiver on a thread of its own, as the application runs it, called over a private bus the
// way a script in KWin calls it, with whatever load number the test chooses.
class KWinReportReceiverTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "no dbus-daemon";
        app = bus.connect(QStringLiteral("app"));
        kwin = bus.connect(QStringLiteral("kwin"));
        stranger = bus.connect(QStringLiteral("stranger"));
        ASSERT_TRUE(kwin.registerService(QStringLiteral("org.kde.KWin")));
        receiver = new KWinReportReceiver;
        receiver->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, receiver, &QObject::deleteLater);
        thread.start();
        ASSERT_TRUE(app.registerObject(path, receiver, QDBusConnection::ExportScriptableSlots));
    }
    void TearDown() override
    {
        if (receiver)
            receiver->abandon();
        asked.clear();
        app.unregisterObject(path);
        thread.quit();
        thread.wait();
    }

    // Asks from a thread of its own, as a caller does while the script fetches the question.
    std::future<std::optional<std::string>>& ask(const std::string& what)
    {
        return asked.emplace_back(std::async(std::launch::async, [this, what] {
            return receiver->ask({{"ask", what}}, std::chrono::seconds(60));
        }));
    }
    QDBusPendingReply<QString> next(int load) { return next(kwin, load); }
    QDBusPendingReply<QString> next(QDBusConnection& from, int load)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(app.baseService(), path, interface, QStringLiteral("next"));
        call << QString::number(load);
        return from.asyncCall(call);
    }
    void answer(const std::string& id, const QString& text) { answer(kwin, id, text); }
    QDBusMessage answer(QDBusConnection& from, const std::string& id, const QString& text)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(app.baseService(), path, interface, QStringLiteral("answer"));
        call << QString::fromStdString(id) << text;
        return from.call(call);
    }
    static QString text(QDBusPendingReply<QString> reply)
    {
        reply.waitForFinished();
        return reply.isError() ? QStringLiteral("error: ") + reply.error().message() : reply.value();
    }
    // The ids of the questions a `next` handed out.
    static std::vector<std::string> ids(const QDBusPendingReply<QString>& reply)
    {
        std::vector<std::string> found;
        for (const auto& question : nlohmann::json::parse(text(reply).toStdString()))
            found.push_back(question.at("id").get<std::string>());
        return found;
    }

    test::PrivateBus bus;
    QDBusConnection app{QString()};
    QDBusConnection kwin{QString()};
    QDBusConnection stranger{QString()};
    QThread thread;
    KWinReportReceiver* receiver = nullptr;
    std::list<std::future<std::optional<std::string>>> asked;
};

using Ids = std::vector<std::string>;
const QString replaced = QString::fromLatin1(KWinReportReceiver::replacedReply);

} // namespace

// KWin started again while its script had a question out. The gone script's calls may reach the
// receiver after the news of the new script, in any order with it: each is told the script was
// replaced, none takes the question or disturbs the new script's held call, and the new script
// gets the question.
TEST_F(KWinReportReceiverTest, AScriptThatHasGoneTakesNothingFromTheOneLoadedAfterIt)
{
    receiver->scriptReplaced(1);
    auto& first = ask("list");
    EXPECT_EQ(ids(next(1)), Ids{"1"});
    // Its next call, held or still on its way when KWin starts again.
    const auto gone = next(1);
    receiver->scriptReplaced(2);
    EXPECT_EQ(text(gone), replaced);
    EXPECT_EQ(text(next(1)), replaced) << "a call from the gone script, delivered after the news";
    EXPECT_EQ(ids(next(2)), Ids{"1"}) << "the question put back, for the new script";

    // The new script's call is held for work; one from the gone script coming after it is turned
    // away without answering it.
    const auto held = next(2);
    EXPECT_EQ(text(next(1)), replaced);
    answer("1", QStringLiteral("windows"));
    EXPECT_EQ(first.get(), "windows");
    auto& second = ask("activate");
    EXPECT_EQ(ids(held), Ids{"2"});
    answer("2", QStringLiteral("true"));
    EXPECT_EQ(second.get(), "true");
}

// Another process on the bus calls the receiver as KWin's script would: it is refused at every
// method, takes no question and forges no answer or change; KWin's own calls are still taken.
TEST_F(KWinReportReceiverTest, CallsFromAnyoneButKWinAreRefused)
{
    QSignalSpy stacking(receiver, &KWinReportReceiver::stackingChanged);
    receiver->scriptReplaced(1);
    auto& asked = ask("list");
    auto stolen = next(stranger, 1);
    stolen.waitForFinished();
    EXPECT_EQ(stolen.error().type(), QDBusError::AccessDenied);
    EXPECT_EQ(answer(stranger, "1", QStringLiteral("[forged]")).errorName(),
              QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    QDBusMessage change =
        QDBusMessage::createMethodCall(app.baseService(), path, interface, QStringLiteral("changed"));
    change << QStringLiteral("stacking");
    EXPECT_EQ(stranger.call(change).type(), QDBusMessage::ErrorMessage);

    EXPECT_EQ(ids(next(1)), Ids{"1"}) << "the question is still KWin's to take";
    answer("1", QStringLiteral("windows"));
    EXPECT_EQ(asked.get(), "windows");
    EXPECT_EQ(kwin.call(change).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(test::waitUntil([&] { return stacking.count() == 1; }));
}
