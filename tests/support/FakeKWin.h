#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <mutex>

namespace velquist::test {

// KWin's scripting service as far as a client loads and starts its script. It cannot run
// JavaScript, so once started it does what the client's script does: it fetches questions from the
// service the script names, under the load number the script carries, answers a list question with
// the recorded windows and an activation by whether its target is listed, and passes changes on
// through `announce`.
class FakeKWin final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")

  public:
    explicit FakeKWin(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // What list questions are answered with, as KWin's windows would be described.
    void setWindows(QString json);
    // While held, questions are fetched but not answered; releasing answers them all.
    void hold(bool held);
    QStringList loadedScripts() const;
    QStringList unloaded() const;
    // Every question fetched so far, as the script received it.
    QStringList questions() const;
    // Stops the running script with what it held unanswered, as KWin's exit would.
    void restart();
    // Sends a change as KWin would through the running script.
    void announce(const QString& what);

  public Q_SLOTS:
    int loadScript(const QString& filePath, const QString& pluginName);
    bool unloadScript(const QString& pluginName);
    void start();

  private:
    // Fetches for the script of `generation`, which sends its own `load` with every call.
    void poll(int generation, const QString& load);
    void answerHeld();

    QDBusConnection m_bus;
    mutable std::mutex m_mutex;
    QString m_windows = QStringLiteral("[]");
    QStringList m_scripts;
    QStringList m_unloaded;
    QStringList m_questions;
    QList<QPair<QString, QString>> m_held;
    bool m_holding = false;
    QString m_client;
    int m_generation = 0;
};

} // namespace velquist::test
