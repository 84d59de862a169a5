#include "Windows/NotchPanel.h"

#include "Platform/PanelShaper.h"
#include "UI/Kit/Palette.h"
#include "UI/NotchBody.h"
#include "UI/NotchPanelMark.h"
#include "UI/NotchShadow.h"

#include <QEvent>
#include <QWindow>

namespace velquist {

NotchPanel::NotchPanel(PanelShaper& shaper, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::NoDropShadowWindowHint),
      m_shaper(shaper), m_translucent(shaper.drawsTranslucency())
{
    markAsNotchPanel(this);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setWindowTitle(QStringLiteral("Velquist"));
    if (m_translucent) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        // What shows between the outline and the cut of the window.
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, Palette::notch());
        setPalette(palette);
        setAutoFillBackground(true);
    }
}

NotchPanel::~NotchPanel() = default;

bool NotchPanel::allowsKeyForTextEntry() const
{
    const QWindow* window = windowHandle();
    const Qt::WindowFlags flags = window ? window->flags() : windowFlags();
    return !flags.testFlag(Qt::WindowDoesNotAcceptFocus);
}

void NotchPanel::setAllowsKeyForTextEntry(bool allows)
{
    // Toggled on the live window: changing the widget's flags would re-create it.
    if (QWindow* window = windowHandle()) {
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !allows);
        // Qt has just written the window's type from its flags again.
        if (window->handle())
            m_shaper.markAsDock(*window);
    } else {
        setWindowFlag(Qt::WindowDoesNotAcceptFocus, !allows);
    }
}

void NotchPanel::setNotchOutline(const QPainterPath& outline)
{
    const QRegion region(outline.toFillPolygon().toPolygon());
    m_outlineBounds = outline.boundingRect();
    scheduleVisibleRegion();
    if (region == m_inputRegion)
        return;
    m_inputRegion = region;
    applyShape();
}

void NotchPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Before the server maps the window, which is when desktops read its type.
    if (QWindow* window = windowHandle(); window && window->handle())
        m_shaper.markAsDock(*window);
    // Once per native window, before the server first maps it.
    if (QWindow* window = windowHandle();
        !m_translucent && window && window->handle() && window->winId() != m_preparedWindow) {
        m_shaper.prepareCutWindow(*window);
        m_preparedWindow = window->winId();
    }
    m_visibleRegionSent = false;
    applyShape();
    scheduleVisibleRegion();
}

bool NotchPanel::eventFilter(QObject* watched, QEvent* event)
{
    // The body's shadow fades on its own clock: each frame of it is a paint of the body.
    if (watched == m_watchedBody && event->type() == QEvent::Paint)
        scheduleVisibleRegion();
    return QWidget::eventFilter(watched, event);
}

void NotchPanel::scheduleVisibleRegion()
{
    if (!m_translucent || m_visibleRegionPending)
        return;
    m_visibleRegionPending = true;
    QMetaObject::invokeMethod(this, &NotchPanel::updateVisibleRegion, Qt::QueuedConnection);
}

void NotchPanel::updateVisibleRegion()
{
    m_visibleRegionPending = false;
    // Looked for once: the body stays for the panel's life, and the search walks every row.
    auto* body = static_cast<NotchBody*>(m_watchedBody.data());
    if (!body && (body = findChild<NotchBody*>())) {
        m_watchedBody = body;
        body->installEventFilter(this);
    }
    QRegion region;
    if (!m_inputRegion.isEmpty()) {
        // A pixel around the outline keeps its smoothed edge.
        region = m_inputRegion;
        for (const QPoint step : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
            region += m_inputRegion.translated(step);
        if (body && (body->isOpen() || body->shadowOpacity() > 0))
            region +=
                NotchShadow::target(m_outlineBounds).translated(0, NotchShadow::kOffsetY).toAlignedRect();
        region &= rect();
    }
    if (region == m_visibleRegion && m_visibleRegionSent)
        return;
    m_visibleRegion = region;
    if (QWindow* window = windowHandle(); window && window->handle()) {
        m_shaper.setVisibleRegion(*window, region);
        m_visibleRegionSent = true;
    }
}

void NotchPanel::applyShape()
{
    if (!m_translucent)
        // An empty mask would mean no cut at all; one pixel outside the window leaves nothing.
        setMask(m_inputRegion.isEmpty() ? QRegion(-1, -1, 1, 1) : m_inputRegion);
    if (QWindow* window = windowHandle(); window && window->handle())
        m_shaper.setInputRegion(*window, m_inputRegion);
}

} // namespace velquist
