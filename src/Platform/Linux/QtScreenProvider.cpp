/*
 * Lists Qt's screens, each with its available geometry replaced by the work area the
 * WorkAreaSource reports for its device geometry, and with screens of different X screens given
 * distinct connector names. screens() puts the primary first, then the others in Qt's order.
 * Geometry changes on each screen, added and removed screens, primary-screen changes and work-area
 * changes all go through notify to the single handler set by setChangeHandler. The destructor
 * clears the handler it installed on the work-area source, which is held by reference and whose
 * handler captures this object.
 */
#include "Platform/Linux/QtScreenProvider.h"

#include "Platform/ScreenPixels.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace velquist {

QtScreenProvider::QtScreenProvider(WorkAreaSource& workAreas, QObject* parent)
    : QObject(parent), m_workAreas(workAreas)
{
    // The lambda captures this, which is why the destructor resets this handler.
    m_workAreas.setChangeHandler([this] { notify(); });
    const auto screens = QGuiApplication::screens();
    // Only screens present now are connected here; later ones are connected in the screenAdded
    // handler.
    for (QScreen* screen : screens)
        watch(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watch(screen);
        notify();
    });
    // A removed screen is still in the list while this signal runs; report once it is gone.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this] {
        // The queued call runs after the signal's handlers return, by which time
        // QGuiApplication::screens() no longer lists the removed screen.
        QMetaObject::invokeMethod(
            this, [this] { notify(); }, Qt::QueuedConnection);
    });
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this] { notify(); });
}

QtScreenProvider::~QtScreenProvider()
{
    m_workAreas.setChangeHandler({});
}

ScreenInfo QtScreenProvider::withWorkArea(ScreenInfo screen, const std::vector<WorkArea>& areas)
{
    const QRect device = ScreenPixels::deviceGeometry(screen);
    const auto found =
        std::find_if(areas.begin(), areas.end(), [&](const WorkArea& area) { return area.screen == device; });
    if (found == areas.end())
        return screen;
    // The area is clipped to the screen, so it never extends past it.
    const QRect area = found->area & device;
    // A scaled screen keeps its origin and scales the rest; the area rounds inwards.
    const qreal ratio = screen.devicePixelRatio > 0 ? screen.devicePixelRatio : 1;
    const QPoint origin = screen.geometry.topLeft();
    // in rounds a left or top edge up and out rounds a right or bottom edge down, so the scaled
    // area stays inside the device area. With origin x 0 and ratio 2, left 101 gives ceil(50.5) =
    // 51 and right 1901 gives floor(950.5) = 950.
    const auto in = [&](int pixel, int from) { return from + int(std::ceil((pixel - from) / ratio)); };
    const auto out = [&](int pixel, int from) { return from + int(std::floor((pixel - from) / ratio)); };
    const int left = in(area.left(), origin.x());
    const int top = in(area.top(), origin.y());
    const int right = out(area.left() + area.width(), origin.x());
    const int bottom = out(area.top() + area.height(), origin.y());
    // std::max keeps the size at zero when rounding leaves a very thin area inverted.
    screen.availableGeometry = QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
    return screen;
}

ScreenInfo QtScreenProvider::describe(const QScreen& screen)
{
    ScreenInfo info;
    info.connector = screen.name();
    info.manufacturer = screen.manufacturer();
    info.model = screen.model();
    info.serialNumber = screen.serialNumber();
    info.geometry = screen.geometry();
    info.availableGeometry = screen.availableGeometry();
    info.devicePixelRatio = screen.devicePixelRatio();
    return info;
}

QString QtScreenProvider::connectorOf(const QScreen& screen, const QList<QScreen*>& all)
{
    // Separate X screens each name their one output alike ("screen" without RandR outputs) and
    // start at 0,0: the X screen's number keeps them apart, where screens of one X screen (its
    // virtual siblings) cannot share a name.
    QList<QList<QScreen*>> groups;
    // Each distinct set of virtual siblings becomes one group, in first-seen order; a group's
    // index serves as its X screen number.
    for (QScreen* candidate : all) {
        if (std::none_of(groups.begin(), groups.end(),
                         [candidate](const QList<QScreen*>& group) { return group.contains(candidate); }))
            groups.push_back(candidate->virtualSiblings());
    }
    for (qsizetype index = 0; index < groups.size(); ++index) {
        if (!groups[index].contains(&screen))
            continue;
        const bool shared = std::any_of(all.begin(), all.end(), [&](QScreen* other) {
            return other != &screen && other->name() == screen.name() && !groups[index].contains(other);
        });
        // The first group keeps the plain name. With two X screens whose outputs are both named
        // "screen", this gives "screen" and "screen (X screen 1)".
        if (shared && index > 0)
            return screen.name() + QStringLiteral(" (X screen %1)").arg(index);
    }
    return screen.name();
}

std::vector<ScreenInfo> QtScreenProvider::screens() const
{
    std::vector<ScreenInfo> result;
    const auto screens = QGuiApplication::screens();
    const std::vector<WorkArea> areas = m_workAreas.workAreas();
    const auto add = [&](QScreen& screen) {
        ScreenInfo info = withWorkArea(describe(screen), areas);
        // This overwrites the connector that describe set to the plain name.
        info.connector = connectorOf(screen, screens);
        result.push_back(std::move(info));
    };
    QScreen* primary = QGuiApplication::primaryScreen();
    // With no primary screen, every screen is added in Qt's order.
    if (primary)
        add(*primary);
    for (QScreen* screen : screens)
        if (screen != primary)
            add(*screen);
    return result;
}

void QtScreenProvider::setChangeHandler(std::function<void()> handler)
{
    m_handler = std::move(handler);
}

void QtScreenProvider::watch(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &QtScreenProvider::notify);
    connect(screen, &QScreen::availableGeometryChanged, this, &QtScreenProvider::notify);
}

void QtScreenProvider::notify()
{
    if (m_handler)
        m_handler();
}

} // namespace velquist
