// Keeps Qt's software painting on the thread that paints.
//
// Qt's raster engine hands any blend of more than about a hundred spans to a thread pool (Qt 6.4
// the global one, later releases one of their own for painting), in pieces, and waits for them;
// image conversion and smooth scaling do the same. An antialiased
// outline gives a span for every pixel of its edges, so at 125 % to 200 % nearly every capsule,
// pill and rounded card a panel frame paints is shared out that way. Waking the pool's threads and
// waiting for them cost a third or more of each frame of the opening, and on a machine busy with
// its agents the frame waits until those threads get a CPU. Each of these places first asks the
// pool whether the calling thread is already one of its own, and if so does the work itself. This
// definition, which the dynamic linker finds before Qt's own (every program that links the widgets'
// library is linked with it, see src/CMakeLists.txt), answers yes for the application's main thread
// whichever pool asks, and asks Qt's for every other question. The pixels are the same either way,
// but for a level of rounding in a rare one. Nothing of ours asks a pool, so our own pools are
// untouched.

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <dlfcn.h>

namespace {

using Contains = bool (*)(const QThreadPool*, const QThread*);

Contains qtContains()
{
    static const auto function =
        reinterpret_cast<Contains>(::dlsym(RTLD_NEXT, "_ZNK11QThreadPool8containsEPK7QThread"));
    return function;
}

} // namespace

bool QThreadPool::contains(const QThread* thread) const
{
    const QCoreApplication* application = QCoreApplication::instance();
    if (thread && application && thread == application->thread())
        return true;
    const Contains qt = qtContains();
    return qt && qt(this, thread);
}
