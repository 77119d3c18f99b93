// The shared date picker: its range, the day it opens on, picking and cancelling.
#include "support/test_environment.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/date_picker_dialog.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QTextCharFormat>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

namespace {

// Opens the shared date picker over a real window and checks the day it hands back, along with the
// rule that picks the day it opens on. showDatePicker() returns a task that stays pending while
// the dialog is up: a test keeps it, works the dialog, then runs it to its end for an optional
// date. An empty optional means that no day was chosen. The rule for the initial day is tested on
// the request alone, without a window.
class DatePickerTest : public PlatformFixture
{
protected:
    void SetUp() override
    {
        PlatformFixture::SetUp();
        m_window.resize(1000, 720);
        // picker() and shownModal() look for visible widgets, and a child is visible only when its
        // window is shown.
        m_window.show();
    }
    void settleWindow()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The picker of the modal on show (a closed one may wait for its deletion).
    DatePickerDialog *picker()
    {
        for (DatePickerDialog *found : m_window.findChildren<DatePickerDialog *>(QStringLiteral("datePickerDialog")))
            if (found->isVisible())
                return found;
        return nullptr;
    }
    // Null when no modal is visible. Closed ones are skipped for the same reason as in picker().
    ResponsiveModal *shownModal()
    {
        for (ResponsiveModal *modal : m_window.findChildren<ResponsiveModal *>())
            if (modal->isVisible())
                return modal;
        return nullptr;
    }
    QWidget m_window;
};

TEST(DatePickerRequestTest, InitialDayIsHeldInsideTheRange)
{
    const QDate first(2026, 3, 1);
    const QDate last(2046, 1, 1);
    // Covers both edges: 28 February 2026 is one day early and becomes first, 2 January 2046 is
    // one day late and becomes last, and the limits themselves stay as they are. A null date also
    // opens on first.
    const struct {
        QDate initial;
        QDate expected;
    } cases[] = {
        {QDate(2030, 5, 6), QDate(2030, 5, 6)},
        {QDate(2026, 2, 28), first},
        {QDate(2046, 1, 2), last},
        {first, first},
        {last, last},
        {QDate(), first},
    };
    for (const auto &c : cases) {
        DatePickerRequest request{first, last, c.initial, QString()};
        EXPECT_EQ(request.effectiveInitialDate(), c.expected) << c.initial.toString(Qt::ISODate).toStdString();
    }
    // A range whose end lies before its start offers the start only.
    DatePickerRequest inverted{first, QDate(2025, 1, 1), QDate(2030, 1, 1), QString()};
    // The wished day, 1 January 2030, lies after both ends, so holding it to the upper end would
    // give 2025; the start wins.
    EXPECT_EQ(inverted.effectiveInitialDate(), first);
}

TEST_F(DatePickerTest, PickingGivesTheDayAndTheCalendarKeepsItsRange)
{
    DatePickerRequest request{QDate(2010, 1, 1), QDate(2026, 12, 15), QDate(2024, 6, 30), QStringLiteral("Completion date")};
    // The task is kept, not run, since it cannot finish before the dialog is answered.
    auto task = showDatePicker(&m_window, request);
    settleWindow();
    ASSERT_NE(picker(), nullptr);
    QCalendarWidget *calendar = picker()->calendar();
    EXPECT_EQ(calendar->minimumDate(), QDate(2010, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2026, 12, 15));
    EXPECT_EQ(calendar->selectedDate(), QDate(2024, 6, 30));
    auto *help = picker()->findChild<QLabel *>(QStringLiteral("datePickerHelp"));
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->text(), QStringLiteral("Completion date"));
    // A day outside the range cannot be chosen.
    calendar->setSelectedDate(QDate(2027, 1, 5));
    // The calendar moves 5 January 2027 back to its last day, 15 December 2026, instead of
    // ignoring the call.
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 15));
    calendar->setSelectedDate(QDate(2025, 2, 14));
    // Saturdays and Sundays are written like the other days, not in the toolkit's red.
    for (Qt::DayOfWeek day : {Qt::Saturday, Qt::Sunday})
        EXPECT_EQ(calendar->weekdayTextFormat(day).foreground(), calendar->weekdayTextFormat(Qt::Wednesday).foreground());
    saveSnapshot(&m_window, QStringLiteral("date_picker_dialog"));
    EXPECT_TRUE(VisualChecks::clippedTexts(&m_window).isEmpty()) << VisualChecks::clippedTexts(&m_window).join(QStringLiteral("; ")).toStdString();
    // Searched from the picker's window, because the buttons need not be children of the picker
    // itself.
    picker()->window()->findChild<QPushButton *>(QStringLiteral("datePickerOk"))->click();
    const std::optional<QDate> picked = runTask(std::move(task));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, QDate(2025, 2, 14));
}

TEST_F(DatePickerTest, CancelDismissAndADoubleClickedDay)
{
    // The empty text at the end leaves the help line out: its label still exists but stays hidden.
    DatePickerRequest request{QDate(2026, 1, 1), QDate(2026, 12, 31), QDate(2026, 7, 1), QString()};
    {
        // Three ways to end the dialog, in separate scopes, so that one task is finished and gone
        // before the next dialog opens.
        auto task = showDatePicker(&m_window, request);
        settleWindow();
        ASSERT_NE(picker(), nullptr);
        EXPECT_FALSE(picker()->findChild<QLabel *>(QStringLiteral("datePickerHelp"))->isVisible());
        picker()->window()->findChild<QPushButton *>(QStringLiteral("datePickerCancel"))->click();
        EXPECT_FALSE(runTask(std::move(task)).has_value());
    }
    {
        auto task = showDatePicker(&m_window, request);
        settleWindow();
        ResponsiveModal *modal = shownModal();
        ASSERT_NE(modal, nullptr);
        // Closing the modal from outside must finish the task too, with no day, just as Cancel
        // does.
        modal->dismiss();
        EXPECT_FALSE(runTask(std::move(task)).has_value());
    }
    {
        auto task = showDatePicker(&m_window, request);
        settleWindow();
        settleWindow();
        ASSERT_NE(picker(), nullptr);
        // QCalendarWidget sends activated() for a double click or Enter. Sending it directly
        // avoids working out where a day is drawn. The result is the day in the signal, 9
        // September, not the initial 1 July, and OK is not pressed.
        Q_EMIT picker()->calendar()->activated(QDate(2026, 9, 9));
        const std::optional<QDate> picked = runTask(std::move(task));
        ASSERT_TRUE(picked.has_value());
        EXPECT_EQ(*picked, QDate(2026, 9, 9));
    }
}

} // namespace
