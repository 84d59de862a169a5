/*
 * Tests for the settings window and its tab bar: tab names and their stored raw values, which page
 * is shown and when it is built again, the accessible roles and names of tabs and pickers, how a
 * picker's popup is drawn, the keyboard-only focus ring, the select-tab notice, size limits, the
 * closing keys and where the window is placed. CountingWindow gives every tab a factory that
 * builds a label whose object name is the tab's raw value, and it counts each build. Tests can
 * then read which page is on screen and whether it was built anew. A page can appear only once a
 * factory for the selected tab is set, so fixtures set their factories before showing the window.
 */
#include "Settings/SettingsWindow.h"
#include "Settings/SettingsPicker.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsTab.h"
#include "Settings/SettingsToolbar.h"
#include "UI/Kit/Glyph.h"
#include "UI/Kit/SettingsStyle.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariant>
#include <gtest/gtest.h>

namespace velquist {
namespace {

TEST(SettingsTab, RawValuesRoundTripAndUnknownNamesAreRefused)
{
    // The position in SettingsTabs::all is the tab's index, so the order of that list defines
    // index(). Each raw value read back through fromRawValue must give the same tab.
    for (std::size_t index = 0; index < SettingsTabs::all.size(); ++index) {
        const SettingsTab tab = SettingsTabs::all[index];
        EXPECT_EQ(SettingsTabs::fromRawValue(SettingsTabs::rawValue(tab)), tab);
        EXPECT_EQ(SettingsTabs::index(tab), int(index));
    }
    // Stored and posted names: a tab keeps its name whatever is added beside it.
    const std::pair<SettingsTab, QString> stored[] = {
        {SettingsTab::general, "general"},
        {SettingsTab::sounds, "sounds"},
        {SettingsTab::usage, "usage"},
        {SettingsTab::privacy, "privacy"},
        {SettingsTab::integrations, "integrations"},
        {SettingsTab::filters, "filters"},
    };
    for (const auto& [tab, raw] : stored)
        EXPECT_EQ(SettingsTabs::rawValue(tab), raw);
    // Matching is exact. An empty string, a different case, a trailing space and an unknown word
    // all give an empty result that tests false, so no trimming or case folding takes place.
    for (const QString& other :
         {QString(), QStringLiteral("General"), QStringLiteral("privacy "), QStringLiteral("jump")})
        EXPECT_FALSE(SettingsTabs::fromRawValue(other)) << other.toStdString();
}

// A window whose every tab has a page naming its tab, counting how often each was built.
struct CountingWindow
{
    // Registers a factory for every tab before show(), so the first selected tab already has a
    // page when the window appears. Each lambda captures this, so build counts land in this
    // fixture.
    CountingWindow()
    {
        for (const SettingsTab tab : SettingsTabs::all) {
            window.setPageFactory(tab, [this, tab] {
                ++builds[SettingsTabs::rawValue(tab)];
                // shownTab reads the object name, not the label's text, so the name is what
                // identifies the page.
                auto* page = new QLabel(SettingsTabs::rawValue(tab));
                page->setObjectName(SettingsTabs::rawValue(tab));
                return page;
            });
        }
        window.show();
    }
    // Gives an empty string when no page is shown, so a comparison with a tab name fails instead
    // of dereferencing null.
    QString shownTab() const { return window.page() ? window.page()->objectName() : QString(); }

    SettingsWindow window;
    // Keyed by raw tab name. operator[] makes a zero entry for a tab that has never been built, so
    // a count can be read before the first build.
    std::map<QString, int> builds;
};

TEST(SettingsWindow, StartsOnGeneralAndClickingATabShowsItsFreshPage)
{
    CountingWindow fixture;
    EXPECT_EQ(fixture.window.windowTitle(), "Settings");
    EXPECT_EQ(fixture.window.selection(), SettingsTab::general);
    EXPECT_EQ(fixture.shownTab(), "general");

    // The spy is attached after construction, so the starting selection of general is not counted.
    QSignalSpy changes(&fixture.window, &SettingsWindow::selectionChanged);
    QTest::mouseClick(fixture.window.toolbar().button(SettingsTab::privacy), Qt::LeftButton);
    EXPECT_EQ(fixture.window.selection(), SettingsTab::privacy);
    EXPECT_EQ(fixture.shownTab(), "privacy");
    EXPECT_TRUE(fixture.window.toolbar().button(SettingsTab::privacy)->isChecked());
    EXPECT_FALSE(fixture.window.toolbar().button(SettingsTab::general)->isChecked());
    // Moving from general to privacy emits exactly one change.
    EXPECT_EQ(changes.count(), 1);

    // Clicking the selected tab keeps it selected and reads its state anew.
    const int before = fixture.builds["privacy"];
    // Clicking the current tab again builds the page once more but emits no selectionChanged, so
    // the count stays at one.
    QTest::mouseClick(fixture.window.toolbar().button(SettingsTab::privacy), Qt::LeftButton);
    EXPECT_TRUE(fixture.window.toolbar().button(SettingsTab::privacy)->isChecked());
    EXPECT_EQ(fixture.builds["privacy"], before + 1);
    EXPECT_EQ(changes.count(), 1);
}

TEST(SettingsWindow, TabBarListsEveryTabByTitleAsItsAccessibleText)
{
    // A toolbar on its own, without a window, starting on general.
    SettingsToolbar toolbar(SettingsTab::general);
    QSet<QString> titles;
    for (const SettingsTab tab : SettingsTabs::all) {
        EXPECT_EQ(toolbar.button(tab)->text(), SettingsTabs::title(tab));
        EXPECT_FALSE(SettingsTabs::title(tab).isEmpty());
        // Without its glyph the tile is drawn blank.
        EXPECT_TRUE(Glyph::exists(SettingsTabs::symbol(tab))) << SettingsTabs::symbol(tab).toStdString();
        titles << SettingsTabs::title(tab);
    }
    // A QSet drops duplicates, so a size smaller than the number of tabs means two tabs share a
    // title.
    EXPECT_EQ(titles.size(), qsizetype(SettingsTabs::all.size())) << "two tabs under one title";
    EXPECT_EQ(SettingsTabs::title(SettingsTab::general), "General");
    EXPECT_EQ(SettingsTabs::title(SettingsTab::integrations), "Integrations");
}

TEST(SettingsWindow, TabsReadAsPageTabsSelectedWhileChosen)
{
    // As with a screen reader listening, whose presence makes every change be announced at once.
    QAccessible::setActive(true);
    // Starts on sounds, so only that tab's interface may report itself selected.
    SettingsToolbar toolbar(SettingsTab::sounds);
    for (const SettingsTab tab : SettingsTabs::all) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(toolbar.button(tab));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->role(), QAccessible::PageTab) << read->text(QAccessible::Name).toStdString();
        EXPECT_EQ(read->text(QAccessible::Name), SettingsTabs::title(tab));
        EXPECT_EQ(read->state().selected, tab == SettingsTab::sounds);
    }
    // Switched off again, so tests that run later in the same process do not run with
    // accessibility active.
    QAccessible::setActive(false);
}

TEST(SettingsWindow, PickersReadWithTheirValueAndTheirLabel)
{
    SettingsSection section(QStringLiteral("Notch corner"));
    auto* picker = new SettingsPicker;
    picker->addItems({QStringLiteral("None"), QStringLiteral("Velq")});
    picker->setCurrentIndex(1);
    section.addRow(QStringLiteral("Show in the notch"), picker);
    // Queried after addRow, because the row's label is what supplies the description and the label
    // relation.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(picker);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->role(), QAccessible::ComboBox);
    // As Linux readers take a combo box: named by its value, labelled by its row's label.
    EXPECT_EQ(read->text(QAccessible::Name), "Velq");
    EXPECT_EQ(read->text(QAccessible::Value), "Velq");
    EXPECT_EQ(read->text(QAccessible::Description), "Show in the notch");
    const auto labels = read->relations(QAccessible::Label);
    // Exactly one label relation, and it points at the row's own label.
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Show in the notch");
    // The same interface object reports the new name, so the name is read live and not fixed when
    // the interface is created.
    picker->setCurrentIndex(0);
    EXPECT_EQ(read->text(QAccessible::Name), "None") << "the name follows the choice";
}

TEST(SettingsWindow, APickersListDropsDownAsTheKitsMenu)
{
    SettingsWindow window;
    SettingsPicker* picker = nullptr;
    // The factory sets picker through the captured reference when it runs. General is the default
    // tab, so by show() it has run and picker is no longer null when showPopup is called.
    window.setPageFactory(SettingsTab::general, [&] {
        picker = new SettingsPicker;
        picker->addItems({QStringLiteral("Off"), QStringLiteral("Ask"), QStringLiteral("Done")});
        // Inserting at 1 puts the separator at model row 1, between Off and Ask. Row 1 is measured
        // as the separator below, and row 0 (Off) is measured as a text row.
        picker->insertSeparator(1);
        return picker;
    });
    window.show();
    picker->showPopup();
    // The popup's top-level window, which must be a separate window from the settings window.
    QWidget* list = picker->view()->window();
    ASSERT_NE(list, &window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    // The mask leaves out the corner pixel but holds the centre, which gives the list its rounded
    // shape.
    EXPECT_FALSE(list->mask().isEmpty());
    EXPECT_FALSE(list->mask().contains(QPoint(0, 0))) << "rounded corners";
    EXPECT_TRUE(list->mask().contains(list->rect().center()));
    const QAbstractItemView& rows = *picker->view();
    EXPECT_EQ(rows.visualRect(picker->model()->index(1, 0)).height(), 9) << "a thin separator with room";
    EXPECT_GE(rows.visualRect(picker->model()->index(0, 0)).height(), picker->fontMetrics().height() + 8)
        << "padded rows";
    // The first row's text starts clear of the list's edge.
    const QImage shot = list->grab().toImage();
    const QRect first =
        rows.visualRect(picker->model()->index(0, 0)).translated(rows.viewport()->mapTo(list, QPoint()));
    // The background sample is taken 2 px inside the row's left edge, before any text starts.
    const QColor fill = shot.pixelColor(first.left() + 2, first.center().y());
    int textStart = -1;
    // Along the row's middle, clear of the rounded corners of its highlight.
    for (int x = first.left(); x < first.right() && textStart < 0; ++x)
        for (int y = first.center().y() - 3; y <= first.center().y() + 3 && textStart < 0; ++y)
            if (qAbs(shot.pixelColor(x * shot.width() / list->width(), y * shot.height() / list->height())
                         .lightness() -
                     fill.lightness()) > 60)
                textStart = x - first.left();
    // The scan runs over columns from left to right, across seven rows around the row's centre. It
    // stops at the first pixel whose lightness differs from the fill by more than 60. For example,
    // a glyph edge 12 px in gives 12 and passes. If no pixel differs, textStart stays at -1, which
    // also fails.
    EXPECT_GE(textStart, 10);
    picker->hidePopup();
}

TEST(SettingsWindow, AButtonShowsItsFocusRingOnlyWhenTheKeyboardMovedTheFocus)
{
    SettingsWindow window;
    QPushButton* first = nullptr;
    QPushButton* second = nullptr;
    window.setPageFactory(SettingsTab::general, [&] {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        first = new QPushButton(QStringLiteral("Install…"));
        second = new QPushButton(QStringLiteral("Turn back on"));
        layout->addWidget(first);
        layout->addWidget(second);
        return page;
    });
    window.show();
    // Tab moves focus only in the active window, so the test waits for activation before any click
    // or key.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Reads the dynamic property the buttons carry. toBool() on a property that was never set
    // gives false.
    const auto ringed = [](const QPushButton* button) { return button->property("keyboardFocus").toBool(); };

    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(first->hasFocus());
    EXPECT_FALSE(ringed(first)) << "a click leaves no ring";
    // Sent to whichever widget has focus, as a real Tab key would be.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(second->hasFocus());
    EXPECT_TRUE(ringed(second)) << "the keyboard's focus shows";
    EXPECT_FALSE(ringed(first));
    // A mouse click after keyboard navigation clears the ring from both buttons.
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_FALSE(ringed(first)) << "and a click after the keyboard leaves none again";
    EXPECT_FALSE(ringed(second));
}

TEST(SettingsWindow, SelectTabNoticeSwitchesOnlyForATabsName)
{
    CountingWindow fixture;
    struct Case
    {
        QVariant object;
        SettingsTab expected;
    };
    // The cases run in order on one window. Each refused value expects privacy because the case
    // before it left privacy selected. The QByteArray "filters" is refused, so only a QString
    // counts as a tab's name.
    const Case cases[] = {
        {QVariant(QStringLiteral("privacy")), SettingsTab::privacy},
        {QVariant(QStringLiteral("nonsense")), SettingsTab::privacy},
        {QVariant(42), SettingsTab::privacy},
        {QVariant(), SettingsTab::privacy},
        {QVariant(QByteArray("filters")), SettingsTab::privacy},
        {QVariant(QStringLiteral("filters")), SettingsTab::filters},
    };
    for (const Case& c : cases) {
        // For an empty QVariant the trace reads as an empty string, and for 42 it reads "42".
        SCOPED_TRACE(c.object.toString().toStdString());
        fixture.window.selectTabRequested(c.object);
        EXPECT_EQ(fixture.window.selection(), c.expected);
        EXPECT_EQ(fixture.shownTab(), SettingsTabs::rawValue(c.expected));
    }
}

TEST(SettingsWindow, KeepsItsWidthAndMinimumHeightAndItsTabAcrossReopening)
{
    CountingWindow fixture;
    fixture.window.setSelection(SettingsTab::usage);
    // Asks for 900×100. The width is held at kWidth and the height is raised to at least
    // kMinimumHeight.
    fixture.window.resize(900, 100);
    EXPECT_EQ(fixture.window.width(), SettingsWindow::kWidth);
    EXPECT_GE(fixture.window.height(), SettingsWindow::kMinimumHeight);

    const int builds = fixture.builds["usage"];
    fixture.window.close();
    EXPECT_FALSE(fixture.window.isVisible());
    // present() reopens on the tab that was selected when the window closed, and builds that tab's
    // page once more.
    fixture.window.present();
    EXPECT_EQ(fixture.window.selection(), SettingsTab::usage);
    EXPECT_EQ(fixture.builds["usage"], builds + 1) << "reopening reads the page's state anew";
}

TEST(SettingsWindow, EscapeAndControlWCloseItFromAnyControl)
{
    CountingWindow fixture;
    fixture.window.setSelection(SettingsTab::general);
    for (const QKeyCombination key :
         {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
        fixture.window.present();
        ASSERT_TRUE(fixture.window.isVisible());
        // Sent where the focus may be: a control of the page passes the key up to the window.
        QWidget* target = fixture.window.page() ? fixture.window.page() : &fixture.window;
        QTest::keyClick(target, key.key(), key.keyboardModifiers());
        // toCombined gives the key and its modifiers as one number for the failure message.
        EXPECT_FALSE(fixture.window.isVisible()) << key.toCombined();
    }
    fixture.window.present();
    // W without Control does not close the window.
    QTest::keyClick(&fixture.window, Qt::Key_W);
    EXPECT_TRUE(fixture.window.isVisible()) << "a plain W is only a key";
}

TEST(SettingsWindow, IsCentredOnceAndComesBackWhereTheUserLeftIt)
{
    SettingsWindow window;
    window.present();
    const QRect area = window.screen()->availableGeometry();
    // Allows a few pixels of rounding between the window's centre and the centre of the available
    // area.
    EXPECT_LE((window.geometry().center() - area.center()).manhattanLength(), 6) << "centred the first time";
    // Kept so the test can check that reopening reuses the same native window.
    const WId first = window.winId();

    window.move(40, 60); // the user drags it aside
    window.close();
    window.present();
    // present() does not centre the window again after the first time.
    EXPECT_LE((window.pos() - QPoint(40, 60)).manhattanLength(), 2) << "where the user left it";
    EXPECT_EQ(window.winId(), first) << "one window, shown again";
}

TEST(SettingsWindow, ATabWithoutItsPageShowsNothing)
{
    // Starts on sounds, with no factories registered.
    SettingsWindow window(SettingsTab::sounds);
    window.show();
    EXPECT_EQ(window.page(), nullptr);
    // Setting a factory for the tab that is already selected builds and shows its page at once.
    window.setPageFactory(SettingsTab::sounds, [] { return new QLabel("sounds"); });
    ASSERT_NE(window.page(), nullptr);
    // Switching to a tab without a factory leaves no page shown.
    window.setSelection(SettingsTab::general);
    EXPECT_EQ(window.page(), nullptr);
}

} // namespace
} // namespace velquist
