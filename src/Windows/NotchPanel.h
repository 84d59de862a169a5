#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QRegion>
#include <QWidget>

namespace velquist {

class PanelShaper;

// The window of one notch panel: frameless, above every other window, never activated by showing
// or clicking, placed by us rather than by the window manager, and taking the keyboard only while
// the notch text field is typed into. Outside the notch's outline, clicks pass through to the
// windows below; without a compositor the window is also cut to that outline, since see-through
// pixels would show black. With a compositor the window is drawn only within the outline and the
// shadow the open body casts, and is typed a dock, so desktops add no shadow or frame of their own.
// Main thread.
class NotchPanel final : public QWidget
{
    Q_OBJECT
  public:
    explicit NotchPanel(PanelShaper& shaper, QWidget* parent = nullptr);
    ~NotchPanel() override;

    // Whether the window may take the keyboard now (the text field switches it on and off).
    bool allowsKeyForTextEntry() const;
    void setAllowsKeyForTextEntry(bool allows);

    // The notch as drawn now, in this window's coordinates: the only part that takes clicks.
    void setNotchOutline(const QPainterPath& outline);
    const QRegion& inputRegion() const { return m_inputRegion; }
    // What a compositor draws of the window: the outline, and while the body is open the shadow
    // around it. Brought up to date once per turn of the event loop, however often the outline
    // changes within it.
    const QRegion& visibleRegion() const { return m_visibleRegion; }
    // Whether the window draws see-through pixels (a compositor runs) or is cut to the outline.
    bool isTranslucent() const { return m_translucent; }

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void applyShape();
    void scheduleVisibleRegion();
    void updateVisibleRegion();

    PanelShaper& m_shaper;
    const bool m_translucent;
    QRegion m_inputRegion;
    QRectF m_outlineBounds;
    QRegion m_visibleRegion;
    bool m_visibleRegionSent = false;
    bool m_visibleRegionPending = false;
    QPointer<QWidget> m_watchedBody;
    WId m_preparedWindow = 0;
};

} // namespace velquist
