// The widget kit's cards find themselves by their key, its text looks keep their label kind,
// its layout helpers empty, centre and read presses as they say, its resize watcher runs on
// the events it watches while its widget and context exist, its drop-downs take their
// entries as they say and keep a stored code they do not offer, and its busy button gives
// its caption back.
#include "support/test_environment.h"
#include "widgets/kit/kit.h"
#include "widgets/measured_label.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QStandardItemModel>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace AppTheme::Palette;

// The key ties the sheet to one card. A bare QFrame rule would also reach the labels inside it,
// because QLabel is a QFrame and a type selector matches subclasses.
TEST(WidgetKitCard, ItsSheetFindsTheCardByItsKeyAndCarriesTheLook)
{
    // The declarations need only be a part of the sheet, so some cases give just the piece that
    // sets their look apart. In the translucent case the alpha of 31 is expected as it was given,
    // on the scale of 0 to 255.
    const struct {
        const char *name;
        Kit::CardLook look;
        Kit::CardScope scope;
        const char *selector;
        const char *declarations;
    } cases[] = {
        {"standard by property", Kit::CardLooks::standard(), Kit::CardScope::property, "QFrame[kitTestCard=\"true\"]",
         "background: #FFFFFF; border: 1px solid #E2E8F0; border-radius: 16px;"},
        {"misty by name", Kit::CardLooks::misty(), Kit::CardScope::objectName, "QFrame#kitTestCard",
         "background: #FFFFFF; border: 1px solid #E8EEF3; border-radius: 16px;"},
        {"form", Kit::CardLooks::form(), Kit::CardScope::property, "QFrame[kitTestCard=\"true\"]",
         "border: 1px solid #E2E8F0; border-radius: 14px;"},
        {"compact", Kit::CardLooks::compact(), Kit::CardScope::property, "QFrame[kitTestCard=\"true\"]", "border-radius: 12px;"},
        {"bordered in amber, 2 px", Kit::CardLooks::bordered(QColor::fromRgba(amber700), 2), Kit::CardScope::property,
         "QFrame[kitTestCard=\"true\"]", "border: 2px solid #B45309; border-radius: 16px;"},
        {"bordered without a colour keeps the slate one", Kit::CardLooks::bordered(QColor()), Kit::CardScope::property,
         "QFrame[kitTestCard=\"true\"]", "border: 1px solid #E2E8F0;"},
        {"a translucent fill keeps its alpha", {QColor(21, 128, 61, 31)}, Kit::CardScope::objectName, "QFrame#kitTestCard",
         "background: rgba(21,128,61,31);"},
    };
    for (const auto &c : cases) {
        QWidget parent;
        QFrame *card = Kit::card(&parent, QStringLiteral("kitTestCard"), c.look, c.scope);
        const QString sheet = card->styleSheet();
        // The selector has to open the sheet and be followed at once by its brace, so nothing may
        // be written before it or added to it.
        EXPECT_TRUE(sheet.startsWith(QLatin1String(c.selector) + QLatin1String(" {"))) << c.name << ": " << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(QLatin1String(c.declarations))) << c.name << ": " << sheet.toStdString();
        const bool byProperty = c.scope == Kit::CardScope::property;
        // The key goes to one place only. An unset property reads as an invalid QVariant, whose
        // toBool() is false, so a card found by name must not carry the property, nor one found by
        // property the name.
        EXPECT_EQ(card->property("kitTestCard").toBool(), byProperty) << c.name;
        EXPECT_EQ(card->objectName() == QLatin1String("kitTestCard"), !byProperty) << c.name;
        EXPECT_EQ(card->parentWidget(), &parent) << c.name;
    }
}

TEST(WidgetKitText, EachLookKeepsItsLabelKindWrappingAndTextFormat)
{
    // The last field says where size and weight end up: in the label's QFont when true, in its
    // style sheet when false. The colour is looked for in the style sheet either way.
    const struct {
        const char *name;
        Kit::TextLook look;
        bool measured;
        bool wraps;
        Qt::TextFormat format;
        bool typeInFont;
    } cases[] = {
        {"wrapped", Kit::TextLook::wrapped, false, true, Qt::AutoText, true},
        {"plain", Kit::TextLook::plain, false, true, Qt::PlainText, false},
        {"measured", Kit::TextLook::measured, true, true, Qt::AutoText, false},
        {"body", Kit::TextLook::body, true, true, Qt::PlainText, true},
        {"bodyLine", Kit::TextLook::bodyLine, true, false, Qt::PlainText, true},
        {"bodyRich", Kit::TextLook::bodyRich, true, false, Qt::AutoText, true},
        {"bare", Kit::TextLook::bare, true, true, Qt::AutoText, false},
    };
    for (const auto &c : cases) {
        QWidget parent;
        QLabel *label = Kit::text(QStringLiteral("Cherry weight"), {17, 700, QColor::fromRgba(green700)}, &parent, c.look);
        ASSERT_TRUE(label) << c.name;
        EXPECT_EQ(label->text(), QStringLiteral("Cherry weight")) << c.name;
        // The function returns a QLabel *, so only the dynamic type tells whether the label is a
        // MeasuredLabel.
        EXPECT_EQ(dynamic_cast<MeasuredLabel *>(label) != nullptr, c.measured) << c.name;
        EXPECT_EQ(label->wordWrap(), c.wraps) << c.name;
        EXPECT_EQ(label->textFormat(), c.format) << c.name;
        // Two spellings of the colour count: hex digits in either case, or rgba() with 21, 128 and
        // 61, which are 0x15, 0x80 and 0x3D.
        EXPECT_TRUE(label->styleSheet().contains(QLatin1String("15803d"), Qt::CaseInsensitive)
                    || label->styleSheet().contains(QLatin1String("rgba(21,128,61,255)")))
            << c.name << ": " << label->styleSheet().toStdString();
        if (c.typeInFont) {
            EXPECT_EQ(label->font().pixelSize(), 17) << c.name;
            EXPECT_EQ(label->font().weight(), QFont::Bold) << c.name;
        } else {
            EXPECT_TRUE(label->styleSheet().contains(QLatin1String("font-size: 17px"))) << c.name;
            EXPECT_TRUE(label->styleSheet().contains(QLatin1String("font-weight: 700"))) << c.name;
        }
    }
}

// Both functions empty the layout they are given and remove its own widgets. They differ for a
// widget in a layout nested inside it: clearLayout deletes that one too, clearLayoutItems leaves
// it alive.
TEST(WidgetKitLayout, ClearingDeletesNestedWidgetsOnlyWhenAskedTo)
{
    // The pointer type picks the overload that takes just the layout; the next test picks the one
    // with a second argument.
    const struct {
        const char *name;
        void (*clear)(QLayout *);
        bool nestedGoes;
    } cases[] = {
        {"clearLayout", &Kit::clearLayout, true},
        {"clearLayoutItems", &Kit::clearLayoutItems, false},
    };
    for (const auto &c : cases) {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        // A QPointer turns null when its object is destroyed, so deletion can be seen without
        // touching freed memory.
        QPointer<QLabel> own = new QLabel(QStringLiteral("own"), &page);
        column->addWidget(own);
        auto *row = new QHBoxLayout;
        column->addLayout(row);
        // The nested label is a child of the page, not of the row, since a layout does not own its
        // widgets. Removing the row therefore does not delete the label by itself.
        QPointer<QLabel> nested = new QLabel(QStringLiteral("nested"), &page);
        row->addWidget(nested);
        // Showing the page shows its labels as well, so a label found hidden further down was
        // hidden by the clearing.
        page.show();
        c.clear(column);
        EXPECT_EQ(column->count(), 0) << c.name;
        EXPECT_TRUE(own && own->isHidden()) << c.name << ": hidden at once, deleted later";
        // deleteLater() only posts an event. No event loop runs here, so the posted deletions are
        // carried out by hand, for every receiver.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(own) << c.name;
        EXPECT_EQ(nested.isNull(), c.nestedGoes) << c.name;
    }
}

TEST(WidgetKitLayout, ClearingLeavesRemovedWidgetsInSightUntilDeletedWhenAskedTo)
{
    using Clear = void (*)(QLayout *, Kit::Removed);
    // Both functions are held to the same rule here: with leftShown the widget leaves the layout
    // at once but stays visible until its deletion is carried out.
    const Clear clears[] = {&Kit::clearLayout, &Kit::clearLayoutItems};
    for (Clear clear : clears) {
        QWidget page;
        auto *column = new QVBoxLayout(&page);
        QPointer<QLabel> own = new QLabel(QStringLiteral("own"), &page);
        column->addWidget(own);
        page.show();
        clear(column, Kit::Removed::leftShown);
        EXPECT_EQ(column->count(), 0);
        EXPECT_TRUE(own && own->isVisible()) << "in sight until deleted";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(own);
    }
}

// The column lives in a holder widget of its own inside the outer one. The margins belong to the
// outer layout and the width limit to the holder, which is why the column's own margins are zero.
TEST(WidgetKitLayout, CentredColumnHoldsItsWidthInsideTheMargins)
{
    QWidget outer;
    QVBoxLayout *column = Kit::centredColumn(&outer, 860, QMargins(16, 12, 16, 24), 10);
    ASSERT_TRUE(column);
    ASSERT_TRUE(column->parentWidget());
    EXPECT_EQ(column->parentWidget()->parentWidget(), &outer);
    EXPECT_EQ(column->parentWidget()->maximumWidth(), 860);
    EXPECT_EQ(column->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(column->spacing(), 10);
    ASSERT_TRUE(outer.layout());
    EXPECT_EQ(outer.layout()->contentsMargins(), QMargins(16, 12, 16, 24));
    // Less the side margins of 16 each, 1400 leaves 1368, more than the holder may take, so it
    // stops at 860. At 500 the room left is 468, and it takes all of that.
    outer.resize(1400, 400);
    outer.show();
    // Activating lays the page out now; otherwise the new geometry would wait for a posted layout
    // request.
    outer.layout()->activate();
    EXPECT_EQ(column->parentWidget()->width(), 860) << "no wider than its width on a wide page";
    outer.resize(500, 400);
    outer.layout()->activate();
    EXPECT_EQ(column->parentWidget()->width(), 500 - 32) << "the page's width less its margins on a narrow one";
}

// The result is empty for whatever does not count, so a caller can test for a click and read its
// point in one step.
TEST(WidgetKitLayout, LeftReleaseGivesThePointOfALeftButtonReleaseOnly)
{
    const QPointF at(12, 34);
    const struct {
        const char *name;
        QEvent::Type type;
        Qt::MouseButton button;
        bool counts;
    } cases[] = {
        {"left release", QEvent::MouseButtonRelease, Qt::LeftButton, true},
        {"right release", QEvent::MouseButtonRelease, Qt::RightButton, false},
        {"left press", QEvent::MouseButtonPress, Qt::LeftButton, false},
        {"double click", QEvent::MouseButtonDblClick, Qt::LeftButton, false},
    };
    for (const auto &c : cases) {
        // The button is passed both as the one that caused the event and as the one held, so cases
        // differ only in type and button.
        const QMouseEvent event(c.type, at, at, c.button, c.button, Qt::NoModifier);
        const std::optional<QPoint> point = Kit::leftRelease(&event);
        EXPECT_EQ(point.has_value(), c.counts) << c.name;
        if (point)
            EXPECT_EQ(*point, QPoint(12, 34)) << c.name;
    }
    // A plain QEvent is not a QMouseEvent, so the type has to be looked at before the event is
    // read as one.
    const QEvent other(QEvent::Enter);
    EXPECT_FALSE(Kit::leftRelease(&other));
}

// The first part sends single events to see which ones count. The second uses a real widget to see
// when the watcher stops and when it is destroyed.
TEST(WidgetKitResize, RunsOnTheWatchedEventsOnlyWhileTheWidgetAndTheContextExist)
{
    const QSize size(120, 40);
    const struct {
        const char *name;
        bool alsoOnShow;
        QEvent::Type type;
        bool runs;
    } cases[] = {
        {"a resize", false, QEvent::Resize, true},
        {"a show, resize only", false, QEvent::Show, false},
        {"a move", false, QEvent::Move, false},
        {"a resize, also on show", true, QEvent::Resize, true},
        {"a show, also on show", true, QEvent::Show, true},
        {"a hide, also on show", true, QEvent::Hide, false},
    };
    for (const auto &c : cases) {
        QWidget watched;
        QObject context;
        int runs = 0;
        int later = 0;
        // The two functions share one signature, so the loop can pick either and call it the same
        // way.
        const auto watch = c.alsoOnShow ? Kit::onResizeOrShow : Kit::onResize;
        // Two watchers sit on one widget. Each must run once for a counted event, so neither may
        // keep it from the other.
        watch(&watched, &context, [&runs] { ++runs; });
        watch(&watched, &context, [&later] { ++later; });
        // A resize needs its own event class, because the widget's resize handler reads the sizes
        // from it. sendEvent() delivers at once, so the widget need not be shown.
        if (c.type == QEvent::Resize) {
            QResizeEvent event(size, QSize());
            QCoreApplication::sendEvent(&watched, &event);
        } else {
            QEvent event(c.type);
            QCoreApplication::sendEvent(&watched, &event);
        }
        EXPECT_EQ(later, c.runs ? 1 : 0) << c.name;
        EXPECT_EQ(runs, c.runs ? 1 : 0) << c.name << ": the event goes on past the watcher installed last";
    }

    QWidget page;
    auto *watched = new QWidget(&page);
    auto context = std::make_unique<QObject>();
    int runs = 0;
    // The callback holds a copy of this pointer. Once the local one is reset, that copy is the
    // sole owner, so the weak pointer expires exactly when the callback is destroyed.
    auto held = std::make_shared<int>(0);
    const std::weak_ptr<int> heldByWatcher = held;
    Kit::onResize(watched, context.get(), [&runs, held] { ++runs; });
    held.reset();
    page.show();
    watched->resize(size + QSize(20, 0));
    EXPECT_EQ(runs, 2) << "the pending resize on show, then the new size";
    context.reset();
    // Going from 140 by 40 back to 120 by 40 is a real change, so the widget does get a resize
    // event; the count stays at 2 because the context is gone.
    watched->resize(size);
    EXPECT_EQ(runs, 2) << "nothing runs once the context is gone";
    // Losing the context only silences the callback. What it captured lives on until the widget
    // itself is deleted, so captured objects can outlast the context.
    EXPECT_FALSE(heldByWatcher.expired());
    delete watched;
    EXPECT_TRUE(heldByWatcher.expired()) << "the watcher goes with its widget";
}

// Filling replaces the old entries, then selects by value and not by text. A value that is not
// listed leaves the index at -1, and the value read back is then empty.
TEST(WidgetKitEntry, ComboItemsSelectTheListedValueWithoutSignallingAndLockTheDisabledOnes)
{
    const QList<QPair<QString, QString>> items = {{QStringLiteral("A"), QStringLiteral("Arabica")},
                                                  {QStringLiteral("R"), QStringLiteral("Robusta")},
                                                  {QStringLiteral("L"), QStringLiteral("Liberica")}};
    const struct {
        const char *name;
        QString current;
        QStringList disabled;
        int index;
        QString value;
    } cases[] = {
        {"a listed value is chosen", QStringLiteral("R"), {}, 1, QStringLiteral("R")},
        {"an unlisted value chooses nothing", QStringLiteral("X"), {}, -1, QString()},
        {"no value chooses nothing", QString(), {}, -1, QString()},
        {"a disabled value can still stand chosen", QStringLiteral("L"), {QStringLiteral("L")}, 2, QStringLiteral("L")},
    };
    for (const auto &c : cases) {
        QComboBox combo;
        // This entry must be gone afterwards: three items are expected, with Arabica first.
        combo.addItem(QStringLiteral("Stale"), QStringLiteral("S"));
        // The spy starts after the stale entry is added, because the first entry put into an empty
        // combo box is selected and signals that.
        QSignalSpy changes(&combo, &QComboBox::currentIndexChanged);
        Kit::setComboItems(&combo, items, c.current, c.disabled);
        EXPECT_EQ(changes.count(), 0) << c.name;
        ASSERT_EQ(combo.count(), 3) << c.name;
        EXPECT_EQ(combo.itemText(0), QStringLiteral("Arabica")) << c.name;
        EXPECT_EQ(combo.currentIndex(), c.index) << c.name;
        EXPECT_EQ(Kit::comboValue(&combo), c.value) << c.name;
        // Whether an entry is enabled is stored on the model's item. The cast relies on the combo
        // box using a QStandardItemModel, which is its default.
        const auto *model = qobject_cast<const QStandardItemModel *>(combo.model());
        ASSERT_TRUE(model) << c.name;
        // Entries are matched to the disabled list by their stored value. In the last case only
        // index 2, Liberica, is disabled, though it is also the chosen one.
        for (int i = 0; i < combo.count(); ++i)
            EXPECT_EQ(model->item(i)->isEnabled(), !c.disabled.contains(combo.itemData(i).toString())) << c.name << i;
    }
    // A null combo box is allowed and reads as an empty value.
    EXPECT_EQ(Kit::comboValue(nullptr), QString());
}

// A stored code that is not offered gets an entry of its own, so opening a form does not silently
// swap it for another: with mpesa and bank offered, cash makes three entries and is the one
// selected.
TEST(WidgetKitFields, TheDropDownSelectsTheCurrentCodeAndKeepsOneItDoesNotOffer)
{
    const QStringList codes{QStringLiteral("mpesa"), QStringLiteral("bank")};
    // Upper-casing makes label and code differ, so the check on the shown text proves the label
    // function was used, for the added code too: cash shows as CASH.
    const auto labelOf = [](const QString &code) { return code.toUpper(); };
    const struct {
        const char *name;
        const char *current;
        int entries;
        const char *selected;
    } cases[] = {
        {"an offered code", "bank", 2, "bank"},
        {"a stored code the list lacks", "cash", 3, "cash"},
        {"no code takes the first entry", "", 2, "mpesa"},
    };
    for (const auto &c : cases) {
        QWidget parent;
        const Kit::LabelledCombo choice = Kit::labelledCombo(&parent, QStringLiteral("method"), QStringLiteral("Method"),
                                                             codes, labelOf, QLatin1String(c.current));
        EXPECT_EQ(choice.combo->count(), c.entries) << c.name;
        EXPECT_EQ(Kit::comboValue(choice.combo), QLatin1String(c.selected)) << c.name;
        EXPECT_EQ(choice.combo->currentText(), QString::fromLatin1(c.selected).toUpper()) << c.name;
        // The box takes its object name from the key passed in, with Box added: method becomes
        // methodBox.
        EXPECT_EQ(choice.box->objectName(), QStringLiteral("methodBox")) << c.name;
    }
    EXPECT_TRUE(Kit::comboValue(nullptr).isEmpty());
}

// The button keeps its caption apart from the text on show. While it is busy the text is empty and
// only the caption changes; leaving the busy state writes the latest caption back.
TEST(WidgetKitBusyButton, TheSpinnerTakesTheCaptionsPlaceUntilTheButtonIsNoLongerBusy)
{
    Kit::BusyButton button(QStringLiteral("Verify & Send"));
    // Qt reads a single ampersand in a button's text as the mark of a shortcut key, so it is
    // doubled for display.
    EXPECT_EQ(button.text(), QStringLiteral("Verify && Send")) << "an ampersand is shown as written";
    button.setBusy(true);
    EXPECT_TRUE(button.isBusy());
    EXPECT_TRUE(button.text().isEmpty());
    button.setCaption(QStringLiteral("Retry"));
    EXPECT_TRUE(button.text().isEmpty()) << "a new caption waits while the spinner shows";
    // The caption is read back while the text is empty, so it cannot be taken from the text.
    EXPECT_EQ(button.caption(), QStringLiteral("Retry"));
    button.setBusy(false);
    EXPECT_FALSE(button.isBusy());
    EXPECT_EQ(button.text(), QStringLiteral("Retry"));
    button.setCaption(QStringLiteral("Save & Close"));
    EXPECT_EQ(button.text(), QStringLiteral("Save && Close")) << "a caption set while idle shows at once, as written";
}

// The first function turns the page's width into a number for the arrangement, and the second runs
// only when that number differs from the last one.
TEST(WidgetKitResize, ARelayoutFollowsOnlyAResizeThatChangesTheArrangement)
{
    QWidget page;
    // The width is set before watching starts, so the arrangement to compare with is the narrow
    // one, 0.
    page.resize(500, 300);
    int relayouts = 0;
    // Wide from 800 px: the arrangement a width of 500 calls for is the first one.
    Kit::onArrangementChange(&page, [&page] { return int(page.width() >= 800); }, [&relayouts] { ++relayouts; });
    // Showing the page delivers its pending resize at a width of 500. The arrangement stays 0, so
    // the count has to be 0 still when the steps begin.
    page.show();
    QCoreApplication::processEvents();
    // The counts add up over the steps, so their order matters: 600 keeps 0, 900 crosses 800 and
    // gives 1, 1200 stays wide, and 700 crosses back and gives 2.
    const struct {
        int width;
        int relayoutsAfter;
        const char *why;
    } steps[] = {
        {600, 0, "still narrow"},
        {900, 1, "narrow to wide"},
        {1200, 1, "still wide"},
        {700, 2, "wide to narrow"},
    };
    for (const auto &step : steps) {
        page.resize(step.width, 300);
        // Events are processed before counting, so a relayout that was put off until later would
        // be counted too.
        QCoreApplication::processEvents();
        EXPECT_EQ(relayouts, step.relayoutsAfter) << step.width << " px: " << step.why;
    }
    QEvent other(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(&page, &other);
    EXPECT_EQ(relayouts, 2) << "only a resize is looked at";
}

} // namespace
