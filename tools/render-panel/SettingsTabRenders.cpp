// The settings window's Sounds, Filters, Privacy and Usage tabs and the status menu, each in the states a
// user meets first and the ones that show the most.

#include "RenderRegistry.h"

#include "Characters/VelquistMark.h"
#include "Core/PrivacyGuard.h"
#include "Core/QtScheduler.h"
#include "Core/SessionStore.h"
#include "Core/SilenceRuleStore.h"
#include "Core/SystemClock.h"
#include "Platform/DisplayMirroring.h"
#include "Platform/ScreenGrabber.h"
#include "Platform/SoundOutput.h"
#include "Platform/UserDefaults.h"
#include "Settings/FilterSettingsTab.h"
#include "Settings/PrivacySettingsTab.h"
#include "Settings/SoundSettingsTab.h"
#include "Settings/UsageSettingsTab.h"
#include "Sound/SoundPlayer.h"
#include "Sound/SoundSettings.h"
#include "UI/Kit/SettingsStyle.h"
#include "UI/StatusItemController.h"
#include "Usage/UsageStore.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QPainter>
#include <QSystemTrayIcon>
#include <optional>
#include <vector>

namespace velquist::render {
namespace {

// Registers renders of the Sounds, Filters, Privacy and Usage settings tabs and of the status
// menu, each a lambda that builds tabs over its own stores and fixed-answer services and passes
// each state to the sink under a state name. Null services give each tab's not-launched state.
// Later states come from changing the same settings, store or guard between show calls, so the
// order of steps decides what each picture holds. The filters render adds rules to the shared
// demonstration store and removes them after its picture, and the status menu render clears
// privacy mode at its end.
constexpr QSize kTabSize(480, 560);

// A tab as the settings window shows it: its colours and style sheet come from the window.
void show(RenderSink& sink, const QString& state, QWidget& tab, QSize size = kTabSize)
{
    // Styled before the sink lays the tab out and renders it, so sizes follow the window's style
    // sheet.
    SettingsStyle::apply(tab);
    sink.widget(state, tab, size);
}

// Mirroring that the render sets.
class FixedMirroring final : public DisplayMirroring
{
  public:
    explicit FixedMirroring(bool mirrored) : m_mirrored(mirrored) {}
    bool canDetectMirroring() const override { return true; }
    // Calls the answer inside the query itself, so the result is there without waiting on an event
    // loop.
    void queryMirroring(QObject*, Answer done) override { done(m_mirrored); }
    // Never calls back, so the mirroring answer stays fixed for the render's life.
    void observeDisplayChanges(QObject*, std::function<void()>) override {}

  private:
    bool m_mirrored;
};

// A screen that shows a tray of one colour around the status icon; none: unreadable.
class PaintedTray final : public ScreenGrabber
{
  public:
    explicit PaintedTray(std::optional<QColor> colour = std::nullopt) : m_colour(colour) {}
    QImage grab(const QRect&) const override
    {
        // With no colour an empty image comes back, which the status menu render uses as its
        // unreadable tray.
        if (!m_colour)
            return {};
        // 22 by 22, the same size the tray icons are taken at below.
        QImage image(22, 22, QImage::Format_RGB32);
        image.fill(*m_colour);
        return image;
    }

  private:
    std::optional<QColor> m_colour;
};

const RenderRegistration sounds("settings-sounds", [](const RenderContext& context, RenderSink& sink) {
    sink.setBackdrop(SettingsStyle::windowBackground());
    // Null settings and player give the not-launched state.
    SoundSettingsTab notice(nullptr, nullptr);
    show(sink, "not-launched", notice);

    UserDefaults defaults;
    SoundSettings settings(defaults, context.clock);
    NoSoundOutput output;
    SoundPlayer player(settings, output, {});
    SoundSettingsTab fresh(&settings, &player);
    // Given 720 high against kTabSize's 560 so the longer tab fits the picture.
    show(sink, "fresh", fresh, QSize(480, 720));

    // Changed on the same settings before a new tab is built, so that tab opens in this state; 22
    // * 60 + 30 is 1350 minutes, a start at 22:30.
    settings.setEnabled(false);
    settings.setChoice(SoundChoice::off(), SoundEvent::question);
    settings.setQuietHoursEnabled(true);
    settings.setQuietStartMinutes(22 * 60 + 30);
    SoundSettingsTab quiet(&settings, &player);
    show(sink, "off-and-quiet-hours", quiet, QSize(480, 820));

    // An event's list dropped down, as the desktop shows it over the window.
    QComboBox* picker = nullptr;
    // The loop keeps the last match; if no combo box has that accessible name, picker stays null
    // and the picker-open state is skipped.
    for (QComboBox* candidate : quiet.findChildren<QComboBox*>())
        if (candidate->accessibleName() == QStringLiteral("Permission needed"))
            picker = candidate;
    if (picker) {
        picker->showPopup();
        // The dropped list lives in its own top-level window, so that window is rendered at its
        // own size rather than the tab.
        QWidget* list = picker->view()->window();
        sink.widget("picker-open", *list, list->size());
        // Hidden again once captured, so the popup is not left open.
        picker->hidePopup();
    }
});

const RenderRegistration filters("settings-filters", [](const RenderContext& context, RenderSink& sink) {
    sink.setBackdrop(SettingsStyle::windowBackground());
    // A null store gives the not-launched state.
    FilterSettingsTab notice(nullptr);
    show(sink, "not-launched", notice);

    // Built before the rules below are added.
    FilterSettingsTab empty(&context.store);
    show(sink, "no-filters", empty);

    // Rules on the demonstration store, taken away again so later views see it as it was.
    SilenceRuleStore& rules = context.store.silence();
    SilenceRule byFolder;
    byFolder.id = QUuid::createUuid();
    byFolder.match = SilenceRule::Match::prefix;
    // Matches the first demonstration session's folder by prefix; front() needs context.sessions
    // to be non-empty.
    byFolder.pattern = context.sessions.front().cwd;
    SilenceRule byPrompt;
    byPrompt.id = QUuid::createUuid();
    byPrompt.field = SilenceRule::Field::prompt;
    byPrompt.pattern = "## Memory Writing Agent";
    // A rule with only an id, every other field at its default.
    SilenceRule blank;
    blank.id = QUuid::createUuid();
    for (const SilenceRule& rule : {byFolder, byPrompt, blank})
        rules.add(rule);
    // The first preset rule is switched on for this picture and off again at the end;
    // presetRules() must not be empty.
    const QUuid preset = rules.presetRules().front().id;
    rules.setEnabled(true, preset);
    FilterSettingsTab filled(&context.store);
    show(sink, "rules", filled, QSize(480, 720));
    // Removed by the ids created above, undoing the additions.
    for (const SilenceRule& rule : {byFolder, byPrompt, blank})
        rules.remove(rule.id);
    rules.setEnabled(false, preset);
});

const RenderRegistration privacy("settings-privacy", [](const RenderContext&, RenderSink& sink) {
    sink.setBackdrop(SettingsStyle::windowBackground());
    PrivacySettingsTab notice(nullptr, nullptr);
    show(sink, "not-launched", notice);

    // Both guards read one UserDefaults; only the mirroring answer differs, false for the off
    // state and true for mirrored.
    UserDefaults defaults;
    FixedMirroring unmirrored(false);
    PrivacyGuard off(defaults, unmirrored);
    PrivacySettingsTab offTab(&off, nullptr);
    show(sink, "off", offTab);

    FixedMirroring mirrored(true);
    PrivacyGuard automatic(defaults, mirrored);
    PrivacySettingsTab mirroredTab(&automatic, nullptr);
    show(sink, "mirrored", mirroredTab);
});

// An account whose reads wait until the render answers them.
class HeldSource final : public UsageSource
{
  public:
    // Only stores the completion; nothing reaches the store until answer() is called, which holds
    // it in its waiting state.
    void fetch(Completion done) override { m_pending = std::move(done); }
    void answer(UsageResult<QuotaData> outcome)
    {
        // std::exchange empties the slot before the call, so a second answer without a new fetch
        // does nothing, and a completion that fetches again can store a fresh one.
        if (auto done = std::exchange(m_pending, nullptr))
            done(std::move(outcome));
    }

  private:
    Completion m_pending;
};

const RenderRegistration usage("settings-usage", [](const RenderContext& context, RenderSink& sink) {
    sink.setBackdrop(SettingsStyle::windowBackground());
    UsageSettingsTab notice(nullptr, context.clock);
    show(sink, "not-launched", notice);

    UserDefaults defaults;
    // The store runs on a system clock and Qt scheduler, while the tab reads times from the
    // render's clock.
    SystemClock clock;
    QtScheduler scheduler;
    HeldSource claude;
    HeldSource codex;
    UsageStore store(clock, scheduler, defaults, claude, codex);
    // Off first for the off state; any fetch the store starts on enabling stays held, so the next
    // picture shows checking.
    store.setEnabled(false);
    UsageSettingsTab tab(&store, context.clock);
    show(sink, "off", tab);

    store.setEnabled(true);
    show(sink, "checking", tab);

    QuotaData reading;
    reading.planName = "Max";
    // Reset times are offsets from the render clock: 135 minutes is 2 hours 15 minutes and 53
    // hours is 2 days 5 hours ahead; the Opus window has no reset time.
    reading.windows.push_back({"session", "Session", 43.2, context.clock.now() + std::chrono::minutes(135)});
    reading.windows.push_back({"weekly", "Week", 79.5, context.clock.now() + std::chrono::hours(53)});
    reading.windows.push_back({"weekly-opus", "Week (Opus)", 12, std::nullopt});
    // Answering the held fetch moves the same tab to the reading state.
    claude.answer(reading);
    show(sink, "reading", tab);

    // refresh() must leave a new fetch pending on claude, or the error below finds no completion
    // and is dropped.
    store.refresh();
    claude.answer(UsageError::missingProfileScope());
    show(sink, "failure", tab);

    // The switch must start a fetch on codex for the next answer to land.
    store.setProvider(UsageProvider::codex);
    codex.answer(UsageError::notAuthenticated());
    show(sink, "codex-signed-out", tab);
    store.stop();
});

const RenderRegistration statusMenu("status-menu", [](const RenderContext&, RenderSink& sink) {
    UserDefaults defaults;
    FixedMirroring mirrored(true);
    PrivacyGuard privacy(defaults, mirrored);
    QtScheduler scheduler;
    // A tray with no colour makes every grab empty.
    const PaintedTray unreadable;
    StatusItemController::Services services;
    services.privacy = &privacy;
    services.trayAvailable = [] { return true; };
    StatusItemController controller(std::move(services), scheduler, unreadable);
    // Brings the menu's privacy entry in line with the mirrored guard before the menu is drawn.
    controller.refreshPrivacyItem();
    sink.widget("mirrored", controller.menu());

    // The tray icon on a light and on a dark tray, plain and under privacy mode.
    const QColor trays[] = {QColor(0xdc, 0xda, 0xd5), QColor(0x2b, 0x2b, 0x2b)};
    // Four icons in order: light tray plain, light dimmed, dark plain, dark dimmed; dividing the
    // index by 2 picks the tray colour back when painting.
    std::vector<QPixmap> icons;
    for (const QColor& tray : trays) {
        for (const bool dimmed : {false, true}) {
            StatusItemController::Services look;
            look.icon = VelquistMark::trayIcon(Qt::white);
            look.lightTrayIcon = VelquistMark::trayIcon(QColor(0x1d, 0x1d, 0x1f));
            look.privacy = &privacy;
            look.trayAvailable = [] { return true; };
            // Set on the shared guard before the controller is built, so each controller starts
            // plain or dimmed.
            privacy.setActive(dimmed);
            // Each controller grabs a tray of the current colour for refreshTrayColours to read.
            const PaintedTray painted(tray);
            StatusItemController item(std::move(look), scheduler, painted);
            item.refreshTrayColours();
            item.refreshPrivacyItem();
            icons.push_back(item.trayIcon().icon().pixmap(QSize(22, 22)));
        }
    }
    // Cleared after the loop so the guard ends inactive.
    privacy.setActive(false);
    // Each cell is 34 pixels wide and the 22-pixel icon sits 6 in, leaving 6 on each side: icon 3
    // draws at x = 3 * 34 + 6 = 108.
    sink.painted("tray-icons", QSize(4 * 34, 34), [&](QPainter& painter) {
        for (std::size_t i = 0; i < icons.size(); ++i) {
            painter.fillRect(QRect(int(i) * 34, 0, 34, 34), trays[i / 2]);
            painter.drawPixmap(int(i) * 34 + 6, 6, icons[i]);
        }
    });
});

} // namespace
} // namespace velquist::render
