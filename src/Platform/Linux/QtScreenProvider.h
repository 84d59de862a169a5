#pragma once

#include "Platform/ScreenProvider.h"
#include "Platform/WorkAreaSource.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QScreen;

namespace velquist {

// Screens as the Qt platform plugin reports them, each with the work area the desktop reports for
// it where it does (Qt reads X11's one work area for the primary screen alone). Linux screens have
// no camera housing, so every screen reports no safe-area inset and no top areas.
class QtScreenProvider final : public QObject, public ScreenProvider
{
    Q_OBJECT
  public:
    explicit QtScreenProvider(WorkAreaSource& workAreas, QObject* parent = nullptr);
    ~QtScreenProvider() override;

    std::vector<ScreenInfo> screens() const override;
    bool canReportNotch() const override { return false; }
    void setChangeHandler(std::function<void()> handler) override;

    static ScreenInfo describe(const QScreen& screen);
    // `screen` with the work area reported for its monitor as its available geometry; unchanged
    // when none is reported for it.
    static ScreenInfo withWorkArea(ScreenInfo screen, const std::vector<WorkArea>& areas);
    // The screen's connector name, with the number of its X screen where a screen of another X
    // screen has the same name.
    static QString connectorOf(const QScreen& screen, const QList<QScreen*>& all);

  private:
    void watch(QScreen* screen);
    void notify();

    WorkAreaSource& m_workAreas;
    std::function<void()> m_handler;
};

} // namespace velquist
