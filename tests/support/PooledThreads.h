#pragma once

#include <QDir>
#include <QFile>

namespace velquist::test {

// How many threads of this process carry the name Qt gives the threads of a thread pool. They
// keep it, idle, for half a minute after their last work: a paint that shared its blends with Qt's
// pool leaves them behind.
inline int pooledThreads()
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

} // namespace velquist::test
