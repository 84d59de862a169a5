#include "Ingestion/HookSocketServer.h"

#include "Ingestion/GeminiPlanFile.h"
#include "Ingestion/HangupWatcher.h"
#include "Ingestion/HookSocketReader.h"
#include "Ingestion/PendingDecision.h"
#include "Ingestion/SocketConnection.h"
#include "Shared/Log.h"
#include "Shared/LogOutput.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringDecoder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace velquist {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

[[noreturn]] void fail(int error, const std::string& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

sockaddr_un addressOf(const fs::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& native = path.native();
    if (native.size() >= sizeof(address.sun_path))
        fail(ENAMETOOLONG, "socket path too long: " + native);
    std::memcpy(address.sun_path, native.c_str(), native.size() + 1);
    return address;
}

// Whether a process still listens on the socket file at `path`. A full backlog still means
// somebody is there.
bool someoneAnswers(const fs::path& path)
{
    const sockaddr_un address = addressOf(path);
    const FileDescriptor probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!probe)
        return false;
    const int result = ::connect(probe.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    return result == 0 || errno == EAGAIN || errno == EINPROGRESS;
}

// Gives the socket bound at `from` the name `to`, never over a file that appeared there meanwhile
// (another server's, which binding in place would not have taken either).
bool takeName(const fs::path& from, const fs::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot refuse to replace a file.
    struct stat info
    {
    };
    return errno == EINVAL && ::lstat(to.c_str(), &info) != 0 && ::rename(from.c_str(), to.c_str()) == 0;
}

// The first bytes of an unusable request, for a debug trace.
std::string preview(const std::string& bytes)
{
    const auto head =
        QByteArrayView(bytes.data(), static_cast<qsizetype>(std::min<std::size_t>(bytes.size(), 200)));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(head);
    return decoder.hasError() ? std::string("<binary>") : text.toStdString();
}

// Whether a request may be one that waits for a decision: the look for its marker is cheap next to
// parsing, and a false match costs little.
bool mayWaitForDecision(const std::string& bytes)
{
    return bytes.find("\"decisionId\"") != std::string::npos;
}

} // namespace

HookSocketServer::HookSocketServer(Scheduler& scheduler, const Clock& clock, EventHandler onEvent,
                                   DecisionHandler onDecision, fs::path socketPath, HookServerLimits limits,
                                   QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_onEvent(std::move(onEvent)),
      m_onDecision(std::move(onDecision)), m_path(std::move(socketPath)), m_limits(limits),
      m_watcher(std::make_shared<HangupWatcher>()), m_queue(limits.queue)
{
    // The reader's callbacks run on its thread: they only post to this object or start a parse.
    HookSocketReader::Callbacks callbacks;
    callbacks.complete = [this](FileDescriptor descriptor, std::string bytes) {
        parse(std::move(descriptor), std::move(bytes));
    };
    callbacks.listenerFailed = [this](int error) {
        QMetaObject::invokeMethod(
            this, [this, error] { listenerFailed(std::string("accept: ") + std::strerror(error)); },
            Qt::QueuedConnection);
    };
    m_reader = std::make_unique<HookSocketReader>(m_limits.maxRequestBytes,
                                                  std::max<std::size_t>(m_limits.maxReading, 1),
                                                  m_limits.readDeadline, clock, callbacks);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

HookSocketServer::~HookSocketServer()
{
    stop();
    // Closes the connections still being read; parses under way post to this object, and what
    // they posted dies with it (their connections close with it).
    m_reader.reset();
    // Parses not yet started are dropped rather than waited for: their connections close.
    m_parsers.clear();
    m_parsers.waitForDone();
    m_queue.clear();
}

void HookSocketServer::start()
{
    if (m_running)
        return;
    listen();
    m_running = true;
    m_restartDelay = 1000ms;
    m_restartFailing = false;
    m_healthTimer = ScheduledTimer(
        m_scheduler, m_scheduler.scheduleRepeating(kHealthInterval, [this] { checkSocketFile(); }));
}

void HookSocketServer::stop()
{
    m_running = false;
    m_healthTimer.cancel();
    m_restartTimer.cancel();
    releaseListener();
}

void HookSocketServer::releaseListener()
{
    // The file is removed only while it is still ours; another instance may have taken the path.
    const bool ours = socketFileIsOurs();
    closeListener();
    if (ours)
        ::unlink(m_path.c_str());
    m_socketDevice = 0;
    m_socketInode = 0;
}

void HookSocketServer::listen()
{
    const fs::path folder = m_path.parent_path();
    std::error_code error;
    if (!m_reader->isRunning())
        fail(EMFILE, "cannot start the hook reader thread");
    fs::create_directories(folder, error);
    if (error)
        throw std::system_error(error, "cannot create " + folder.string());
    ::chmod(folder.c_str(), 0700);

    // Never take the path from a running instance: only a file nothing answers on is stale.
    struct stat info
    {
    };
    if (::lstat(m_path.c_str(), &info) == 0) {
        if (S_ISSOCK(info.st_mode) && someoneAnswers(m_path))
            fail(EADDRINUSE, m_path.string() + " is served by another running instance");
        ::unlink(m_path.c_str());
    }

    // A socket file that exists before its socket listens refuses the clients that find it, and a
    // hook client takes a refusal for an application that is not running: its event would be lost.
    // So the socket is bound under a name of its own and takes the real one once it listens. That
    // name is fixed, so what a start cut short left there is replaced; a path too long for it binds
    // in place.
    const fs::path aside = folder / ("." + m_path.filename().string() + ".new");
    const fs::path& bound = aside.native().size() < sizeof(sockaddr_un::sun_path) ? aside : m_path;
    if (bound != m_path)
        ::unlink(bound.c_str());
    const sockaddr_un address = addressOf(bound);
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener)
        fail(errno, "cannot create a socket");
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        const int saved = errno;
        fail(saved, "cannot bind " + bound.string());
    }
    // Before listening, so no other user's process can ever connect.
    ::chmod(bound.c_str(), 0700);
    if (m_beforeListening)
        m_beforeListening();
    if (::listen(listener.get(), SOMAXCONN) != 0 || (bound != m_path && !takeName(bound, m_path)) ||
        ::lstat(m_path.c_str(), &info) != 0) {
        const int saved = errno;
        ::unlink(bound.c_str());
        fail(saved, "cannot listen on " + m_path.string());
    }
    m_socketDevice = info.st_dev;
    m_socketInode = info.st_ino;
    m_listener = std::move(listener);
    m_reader->setListener(m_listener.get());
}

void HookSocketServer::closeListener()
{
    // Only once the reader has let go of it.
    m_reader->setListener(-1);
    m_listener.reset();
}

bool HookSocketServer::socketFileIsOurs() const
{
    struct stat info
    {
    };
    return m_socketInode != 0 && ::lstat(m_path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
           info.st_dev == m_socketDevice && info.st_ino == m_socketInode;
}

std::size_t HookSocketServer::readingCount() const
{
    return m_reader->readingCount() + static_cast<std::size_t>(std::max(0, m_parsing.load()));
}

void HookSocketServer::closeExpired()
{
    m_reader->closeExpired();
}

// A small request is parsed on the reader thread: handing it to a worker would cost more than
// parsing it (waking a thread costs tens of microseconds), and it holds the reader no longer than
// a read. A larger one goes to the workers, a request that may wait for a decision ahead of the
// ordinary ones. Ids follow the order the reader hands requests on in (which keeps each agent's),
// and the queue hands nothing out past a request still being parsed, so parses may end in any
// order without a session's events changing theirs.
void HookSocketServer::parse(FileDescriptor descriptor, std::string bytes)
{
    auto connection = std::make_shared<SocketConnection>(std::move(descriptor));
    const std::uint64_t id = m_nextId++;
    m_queue.admit(id);
    if (bytes.size() <= kParsedOnReader) {
        hand(id, std::move(connection), bytes);
        return;
    }
    if (m_parsing.fetch_add(1) >= kMaxParsing) {
        hand(id, std::move(connection), bytes);
        m_parsing.fetch_sub(1);
        return;
    }
    const int priority = mayWaitForDecision(bytes) ? 1 : 0;
    m_parsers.start(
        [this, id, connection = std::move(connection), bytes = std::move(bytes)]() mutable {
            hand(id, std::move(connection), bytes);
            m_parsing.fetch_sub(1);
        },
        priority);
}

// On the reader thread or a worker: an ordinary event's connection closes here, as soon as it is
// read and queued, so a backlog holds no descriptors; only a request that waits for its decision
// stays open.
// A Gemini plan request reads the plan file it names here, one bounded read, so the event
// arrives with its plan.
void HookSocketServer::hand(std::uint64_t id, std::shared_ptr<SocketConnection> connection,
                            const std::string& bytes)
{
    std::optional<HookEvent> event = HookEvent::parse(bytes);
    if (event)
        GeminiPlanFile::attach(*event);
    bool wake = false;
    if (!event) {
        Log::debug("hook", "unparsed payload " + preview(bytes));
        connection->close();
        wake = m_queue.abandon(id);
    } else if (event->name == HookEvent::Name::permissionRequest && event->decisionID) {
        wake = m_queue.pushDecision(id, std::move(*event), std::move(connection));
    } else {
        wake = m_queue.push(id, std::move(*event), nullptr, bytes.size());
        connection->close();
    }
    if (wake)
        arrangeDelivery();
}

// Ahead of the event loop's ordinary posted work (layout and paint requests among it), so a
// request that waits for the user is taken at the start of the next turn.
void HookSocketServer::arrangeDelivery()
{
    QCoreApplication::postEvent(this, new QEvent(deliveryEventType()), Qt::HighEventPriority);
}

QEvent::Type HookSocketServer::deliveryEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool HookSocketServer::event(QEvent* event)
{
    if (event->type() != deliveryEventType())
        return QObject::event(event);
    deliverWaiting();
    return true;
}

bool HookSocketServer::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::UpdateRequest || type == QEvent::LayoutRequest) && !m_delivering &&
        m_queue.decisionsWait())
        answerWaitingDecisions();
    return QObject::eventFilter(watched, event);
}

void HookSocketServer::deliverWaiting()
{
    const bool outer = std::exchange(m_delivering, true);
    HookIntakeQueue::Batch batch = m_queue.take(kEventsPerTurn);
    if (!batch.deliveries.empty())
        gather();
    deliver(std::move(batch));
    // Requests that came while those events were handled are answered in this turn as well.
    HookIntakeQueue::Batch late = m_queue.takeDecisions();
    const bool more = late.more;
    deliver(std::move(late));
    m_delivering = outer;
    if (more)
        arrangeDelivery();
}

void HookSocketServer::gather()
{
    if (m_limits.gatherWindow <= 0ms || m_gatherTimer.isActive())
        return;
    m_queue.startGathering();
    armGatherTimer();
}

void HookSocketServer::armGatherTimer()
{
    m_gatherTimer =
        ScheduledTimer(m_scheduler, m_scheduler.schedule(m_limits.gatherWindow, [this] { takeGathered(); }));
}

// Events came in the window: they are taken and the next ones gather in turn. None came: the
// flow has paused, and the next event wakes the main thread at once.
void HookSocketServer::takeGathered()
{
    const bool outer = std::exchange(m_delivering, true);
    HookIntakeQueue::Batch batch = m_queue.take(kEventsPerTurn);
    const bool more = batch.more;
    const bool took = !batch.deliveries.empty();
    if (took)
        armGatherTimer();
    deliver(std::move(batch));
    m_delivering = outer;
    if (more || (!took && m_queue.stopGathering()))
        arrangeDelivery();
}

// A delivery still posted finds less to take, or nothing.
void HookSocketServer::answerWaitingDecisions()
{
    const bool outer = std::exchange(m_delivering, true);
    HookIntakeQueue::Batch batch = m_queue.takeDecisions();
    const bool more = batch.more;
    deliver(std::move(batch));
    m_delivering = outer;
    if (more)
        arrangeDelivery();
}

void HookSocketServer::deliver(HookIntakeQueue::Batch batch)
{
    for (auto& delivery : batch.deliveries) {
        if (delivery.connection) {
            auto decision = std::make_shared<PendingDecision>(std::move(delivery.event),
                                                              std::move(delivery.connection), m_watcher);
            if (m_onDecision)
                m_onDecision(std::move(decision));
        } else if (m_onEvent) {
            m_onEvent(delivery.event);
        }
    }
}

void HookSocketServer::checkSocketFile()
{
    if (m_listener && !socketFileIsOurs())
        listenerFailed("the socket file " + m_path.string() + " was removed or replaced");
}

void HookSocketServer::listenerFailed(const std::string& reason)
{
    Log::warning("hook", "hook listener failed: " + reason + "; listening again shortly");
    releaseListener();
    scheduleRestart();
}

void HookSocketServer::scheduleRestart()
{
    m_restartTimer = ScheduledTimer(m_scheduler, m_scheduler.schedule(m_restartDelay, [this] { restart(); }));
    m_restartDelay = std::min(m_restartDelay * 2, kMaxRestartDelay);
}

void HookSocketServer::restart()
{
    if (!m_running || m_listener)
        return;
    try {
        listen();
    } catch (const std::system_error& error) {
        // Logged once per run of failures; the tries go on with growing pauses.
        if (!m_restartFailing)
            Log::warning("hook", std::string("hook listener could not be re-created: ") + error.what());
        m_restartFailing = true;
        scheduleRestart();
        return;
    }
    m_restartDelay = 1000ms;
    m_restartFailing = false;
    Log::warning("hook", "hook listener re-created at " + m_path.string());
}

} // namespace velquist
