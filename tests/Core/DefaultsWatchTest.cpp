#include "Core/DefaultsWatch.h"

#include "Core/StoredSettings.h"
#include "support/MemoryDefaults.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace velquist;

TEST(DefaultsWatchTest, TellsTheMainThreadOfItsSettingsWhicheverThreadWrites)
{
    test::MemoryDefaults defaults;
    DefaultsWatch watch(defaults, {StoredSettings::hidesWhenIdle, StoredSettings::displayMode});
    std::vector<QString> heard;
    bool offMain = false;
    QObject::connect(&watch, &DefaultsWatch::changed, [&](const QString& key) {
        heard.push_back(key);
        offMain = offMain || QThread::currentThread() != QCoreApplication::instance()->thread();
    });

    std::thread writer([&] {
        StoredSettings::hidesWhenIdle.write(defaults, true);
        StoredSettings::expandTrigger.write(defaults, "click");
    });
    writer.join();
    // Nothing ran on the writer's thread; the main thread hears of the watched setting only.
    EXPECT_TRUE(heard.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, std::vector<QString>{QString(StoredSettings::hidesWhenIdle.key)});
    EXPECT_FALSE(offMain);

    // A write on the main thread is told at once.
    StoredSettings::displayMode.write(defaults, "allDisplays");
    EXPECT_EQ(heard.size(), 2u);
}

TEST(DefaultsWatchTest, AWatchGoneBeforeItsCallRunsSaysNothing)
{
    test::MemoryDefaults defaults;
    auto watch = std::make_unique<DefaultsWatch>(
        defaults, std::initializer_list<WatchedSetting>{StoredSettings::hidesWhenIdle});
    int heard = 0;
    QObject::connect(watch.get(), &DefaultsWatch::changed, [&] { ++heard; });

    // The writer's call waits on the main thread; the watch goes before it runs.
    std::thread writer([&] { StoredSettings::hidesWhenIdle.write(defaults, true); });
    writer.join();
    watch.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(heard, 0);
    StoredSettings::hidesWhenIdle.write(defaults, false);
    EXPECT_EQ(heard, 0);
}
