#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// How many threads of this process carry the name Qt gives the threads of every thread pool. They
// keep it, idle, for a while after their last work (half a minute in the global pool of Qt 6.4, two
// seconds in the painting pool of later releases): a paint that shared its blends with a pool
// leaves them behind.
int pooledThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++count;
    }
    return count;
}

// Each of these is large enough for Qt to share it out with its global pool when asked from a
// thread that is not one of the pool's.
struct Work
{
    const char* name;
    std::function<void(qreal ratio)> run;
};

QImage canvas(qreal ratio)
{
    QImage image(QSize(700, 500) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    return image;
}

const std::vector<Work>& work()
{
    static const std::vector<Work> all = {
        {"a translucent antialiased rounded box, filled and outlined",
         [](qreal ratio) {
             QImage image = canvas(ratio);
             QPainter painter(&image);
             painter.setRenderHint(QPainter::Antialiasing);
             QPainterPath box;
             box.addRoundedRect(QRectF(20.5, 20.5, 600, 420), 60, 60);
             painter.fillPath(box, QColor(255, 255, 255, 20));
             painter.strokePath(box, QPen(QColor(255, 255, 255, 26), 1));
         }},
        {"a picture scaled up smoothly",
         [](qreal ratio) {
             QImage picture(QSize(160, 120), QImage::Format_ARGB32_Premultiplied);
             picture.fill(QColor(0, 0, 0, 90));
             QImage image = canvas(ratio);
             QPainter painter(&image);
             painter.setRenderHint(QPainter::SmoothPixmapTransform);
             painter.drawImage(QRectF(10.25, 10.25, 640, 460), picture);
         }},
        {"a picture converted and scaled by QImage",
         [](qreal ratio) {
             const QImage image = canvas(ratio);
             const QImage converted = image.convertToFormat(QImage::Format_RGB888);
             const QImage scaled =
                 image.scaled(image.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
             EXPECT_FALSE(converted.isNull() || scaled.isNull());
         }},
    };
    return all;
}

} // namespace

// What the application paints on its main thread is blended there, at every scale: no pool of
// Qt's wakes for it, whichever one that Qt release paints with. The same work on another thread is
// still shared out, which shows that the count below sees a shared blend (done again while its
// threads may have ended before they were counted).
TEST(InlineRasterBlendsTest, TheMainThreadBlendsItsOwnPaintings)
{
    ASSERT_EQ(pooledThreads(), 0);
    for (const Work& each : work()) {
        for (const qreal ratio : {1.0, 1.25, 2.0}) {
            SCOPED_TRACE(testing::Message() << each.name << " at " << ratio);
            each.run(ratio);
            EXPECT_EQ(pooledThreads(), 0);
        }
    }

    int shared = 0;
    for (int attempt = 0; attempt < 10 && shared == 0; ++attempt) {
        std::unique_ptr<QThread> other(QThread::create([] { work().front().run(2.0); }));
        other->start();
        ASSERT_TRUE(other->wait(10000));
        shared = pooledThreads();
    }
    EXPECT_GT(shared, 0);
}
