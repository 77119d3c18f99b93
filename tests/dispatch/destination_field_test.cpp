/*
 * Drives the destination search field, its chip and the picker sheet as live widgets against a
 * fake search backend, and checks what is asked for, shown and chosen. A search handler filters
 * the catalogue by name; tests change the catalogue, the delays or the failure flag to shape the
 * next reply. Two kinds of time are in play: the typing delay follows the fake clock and moves
 * only when a test advances it, while replies need the real event loop. So a test waits for the
 * first search, types, advances the clock, and then waits for the search count or the loading
 * state.
 */
#include "dispatch_fixture.h"

#include "l10n/user_error_text.h"
#include "support/fake_clock.h"
#include "support/ui_driver.h"
#include "widgets/destination_result_tile.h"
#include "widgets/dispatch_destination_picker_sheet.h"
#include "widgets/dispatch_destination_search_field.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtTest/QTest>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

namespace {

// The legal name is a JSON null rather than an empty string, and the county is Nyeri unless a row
// says otherwise.
QJsonObject fieldFacility(const char *id, const char *name, const char *type, const char *county = "Nyeri")
{
    return QJsonObject{{"facility_id", id}, {"facility_name", name}, {"facility_type", type}, {"county", county},
                       {"legal_name", QJsonValue()}};
}

class DestinationFieldTest : public DispatchFixture
{
protected:
    void SetUp() override
    {
        DispatchFixture::SetUp();
        // The first row carries the id of the operator's own facility, so exclusion tests have
        // something to drop: four rows become three. F4 has an empty county.
        catalogue = QJsonArray{fieldFacility("FAC-HUB-1", "Othaya Hub (own)", "collection_hub"),
                               fieldFacility("F2", "Karatina Dry Mill", "dry_mill"),
                               fieldFacility("F3", "Nyeri Marketing Warehouse", "marketing_warehouse"),
                               fieldFacility("F4", "Othaya Dry Mill", "dry_mill", "")};
        // The handler reads catalogue, delays and failSearches through this at each call, so a
        // test can change them after SetUp and the next search sees the change.
        m_backend.onRpc(QStringLiteral("search_dispatch_destinations"), [this](const QJsonObject &p) {
            // A null p_query becomes an empty string, which is contained in each name, so the
            // first search returns the whole catalogue.
            const QString query = p.value("p_query").toString().toLower();
            if (failSearches)
                return FakeReply::json(500, QJsonObject{{"message", "search is down"}});
            QJsonArray out;
            for (const QJsonValue &v : catalogue)
                if (v.toObject().value("facility_name").toString().toLower().contains(query))
                    out.append(v);
            FakeReply reply = FakeReply::json(200, out);
            // Delays are keyed by the lower-cased query and run in real time, not on the fake
            // clock. A query without an entry is answered with no added delay, and failed replies
            // return before this point.
            reply.delayMs = delays.value(query, 0);
            return reply;
        });
        // The window owns the host and both layouts through Qt parents; the raw pointers below
        // only borrow them.
        window = std::make_unique<QWidget>();
        window->resize(900, 760);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(24, 24, 24, 24);
        host = new QWidget(window.get());
        hostColumn = new QVBoxLayout(host);
        column->addWidget(host);
        column->addStretch(1);
    }
    void TearDown() override
    {
        // The widgets were built on *state, which the base TearDown destroys, so the window has to
        // go first.
        window.reset();
        DispatchFixture::TearDown();
    }

    // The host owns the new field, so the pointer is good until TearDown. Inputs come by value: a
    // test can keep its own copy, edit it and hand it to setInputs later.
    DispatchDestinationSearchField *makeField(DispatchDestinationFieldInputs inputs)
    {
        auto *field = new DispatchDestinationSearchField(*state, std::move(inputs), host);
        hostColumn->addWidget(field);
        window->show();
        return field;
    }
    int searches() const { return rpcCalls(QStringLiteral("search_dispatch_destinations")).size(); }
    // Needs at least one recorded search, because last() on an empty list is not allowed. A JSON
    // null is spelled "<null>" so that it cannot be mistaken for an empty query string.
    QString lastQuery() const
    {
        const QJsonValue q = rpcCalls(QStringLiteral("search_dispatch_destinations")).last().value("p_query");
        return q.isNull() ? QStringLiteral("<null>") : q.toString();
    }
    // Waits in real time for at least this many searches. It does not notice extra ones, so tests
    // that need an exact number compare searches() as well.
    bool waitForSearches(int count) { return QTest::qWaitFor([&] { return searches() >= count; }, 3000); }
    // Lists only tiles that are not hidden below root, in child order. The tests compare whole
    // lists, so a changed tile order would show up as a failure too.
    QStringList tileIds(QWidget *root) const
    {
        QStringList out;
        for (auto *tile : root->findChildren<DestinationResultTile *>())
            if (tile->isVisibleTo(root))
                out << tile->property("facilityId").toString();
        return out;
    }
    // The modal the field opened, once it shows.
    ResponsiveModal *shownModal() const
    {
        // Stays null when nothing shows within three seconds. If several modals are visible, the
        // last one found is returned.
        ResponsiveModal *modal = nullptr;
        (void)QTest::qWaitFor([&] { // the caller checks what was found
            for (ResponsiveModal *m : window->findChildren<ResponsiveModal *>())
                if (m->isVisible())
                    modal = m;
            return modal != nullptr;
        }, 3000);
        return modal;
    }
    // The clock also advances after the last character, so on return gapMs has already passed
    // since that keystroke. Tests must subtract it when they step up to the edge of the typing
    // delay.
    void typeSlowly(QLineEdit *edit, const QString &text, int gapMs)
    {
        for (const QChar c : text) {
            QTest::keyClicks(edit, QString(c));
            clock().advance(std::chrono::milliseconds(gapMs));
        }
    }

    QJsonArray catalogue;
    // Reply delay in milliseconds for each lower-cased query; the empty key stands for the first
    // search.
    QHash<QString, int> delays;
    // While true, the handler answers each search with a 500 before it looks at the catalogue.
    bool failSearches = false;
    std::unique_ptr<QWidget> window;
    QWidget *host = nullptr;
    QVBoxLayout *hostColumn = nullptr;
};

bool fieldIsLoading(DispatchDestinationSearchField *f) { return f->isLoading(); }

} // namespace

TEST_F(DestinationFieldTest, FiveFastKeystrokesSendOneSearch350msAfterTheLast)
{
    DispatchDestinationSearchField *field = makeField({});
    ASSERT_TRUE(waitForSearches(1)); // the first empty search, at once
    EXPECT_EQ(lastQuery(), QStringLiteral("<null>"));
    // The first search must be over before typing begins, so that the counts below concern the
    // typed text alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fieldIsLoading(field); }, 3000));
    auto *edit = field->findChild<QLineEdit *>(QStringLiteral("destinationSearchInput"));
    edit->setFocus();
    typeSlowly(edit, QStringLiteral("drymi"), 100);
    // 100 ms passed after the last keystroke in typeSlowly; 249 more is still short of 350.
    clock().advance(std::chrono::milliseconds(249));
    settle();
    // By now 5 x 100 + 249 = 749 ms have passed since the first key but only 349 ms since the
    // last. A delay that was not restarted by each key would have fired already.
    EXPECT_EQ(searches(), 1);
    // This is the 350th millisecond after the last key, when the search is due.
    clock().advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForSearches(2));
    EXPECT_EQ(lastQuery(), QStringLiteral("drymi"));
    // The field asks for 25 rows, whereas the picker sheet asks for 40.
    EXPECT_EQ(rpcCalls(QStringLiteral("search_dispatch_destinations")).last().value("p_limit").toInt(), 25);
    // Two more seconds of fake time show that the same text is not searched again.
    clock().advance(std::chrono::milliseconds(2000));
    settle();
    EXPECT_EQ(searches(), 2);
}

TEST_F(DestinationFieldTest, ThePickerSheetWaits300ms)
{
    // The sheet is built directly, without the field or a modal, with the own facility excluded
    // and no limit on types.
    auto *sheet = new DispatchDestinationPickerSheet(*state, QStringLiteral("Dry mill"), QStringLiteral("Search"),
                                                     kDispatchFacility, {}, host);
    hostColumn->addWidget(sheet);
    window->show();
    ASSERT_TRUE(waitForSearches(1));
    auto *edit = sheet->findChild<QLineEdit *>(QStringLiteral("destinationPickerSearch"));
    typeSlowly(edit, QStringLiteral("otha"), 50);
    clock().advance(std::chrono::milliseconds(249)); // 299 ms after the last keystroke
    settle();
    EXPECT_EQ(searches(), 1);
    // Completes 50 + 249 + 1 = 300 ms since the last key, which is 50 ms sooner than the inline
    // field searches.
    clock().advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForSearches(2));
    EXPECT_EQ(lastQuery(), QStringLiteral("otha"));
    EXPECT_EQ(rpcCalls(QStringLiteral("search_dispatch_destinations")).last().value("p_limit").toInt(), 40);
    // The backend returns two rows for "otha", the own hub and F4. The count of one shows that the
    // exclusion is applied on the client, since the fake handler knows nothing of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return sheet->results().size() == 1; }, 3000));
    // The own facility matches "otha" but is never offered.
    EXPECT_EQ(tileIds(sheet), QStringList{QStringLiteral("F4")});
}

TEST_F(DestinationFieldTest, TheExcludedFacilityAndWrongTypesNeverShow)
{
    DispatchDestinationFieldInputs inputs;
    inputs.excludedFacilityId = kDispatchFacility;
    DispatchDestinationSearchField *field = makeField(inputs);
    // Four catalogue rows less the excluded hub leave three.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return field->results().size() == 3; }, 3000));
    EXPECT_FALSE(tileIds(field).contains(kDispatchFacility));
    EXPECT_EQ(tileIds(field).size(), 3);

    inputs.allowedFacilityTypes = {QStringLiteral("dry_mill")};
    // The parent changes its rules on a living field; the search typed next must be filtered by
    // the new types.
    field->setInputs(inputs);
    auto *edit = field->findChild<QLineEdit *>(QStringLiteral("destinationSearchInput"));
    QTest::keyClicks(edit, QStringLiteral("i")); // matches a warehouse and both dry mills
    clock().advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(waitForSearches(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !field->isLoading(); }, 3000));
    settle();
    // The backend still sends F3 for "i", so its absence here is the type filter's work.
    EXPECT_EQ(tileIds(field), (QStringList{QStringLiteral("F2"), QStringLiteral("F4")}));
}

TEST_F(DestinationFieldTest, ANewerSearchIsNotReplacedByALateOlderOne)
{
    DispatchDestinationSearchField *field = makeField({});
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return searches() == 1 && !field->isLoading(); }, 3000));
    // Only the query "o" is slow, so its reply is still on the way when the longer query is
    // answered at once.
    delays.insert(QStringLiteral("o"), 400);
    auto *edit = field->findChild<QLineEdit *>(QStringLiteral("destinationSearchInput"));
    QTest::keyClicks(edit, QStringLiteral("o"));
    clock().advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(waitForSearches(2));
    // The keys are added to the "o" already in the field, giving "othaya d", which matches F4 and
    // not the Othaya hub.
    QTest::keyClicks(edit, QStringLiteral("thaya d"));
    clock().advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(waitForSearches(3));
    // Loading has to end with the newest search, even while the older reply is outstanding.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !field->isLoading(); }, 3000));
    EXPECT_EQ(tileIds(field), QStringList{QStringLiteral("F4")});
    // The slow "o" answer arrives afterwards and changes nothing.
    QTest::qWait(500);
    settle();
    // The names of three facilities contain an "o", so if the late reply were accepted the results
    // would grow from one to three. The 500 ms of real waiting above outlasts its 400 ms delay.
    EXPECT_EQ(field->results().size(), 1);
    EXPECT_EQ(tileIds(field), QStringList{QStringLiteral("F4")});
}

TEST_F(DestinationFieldTest, APassedChoiceShowsItsNameThenTheBackendRow)
{
    // Holds back the reply to the first, empty search, which leaves time to see the chip while
    // only the passed name is known.
    delays.insert(QString(), 200);
    DispatchDestinationFieldInputs inputs;
    inputs.selectedFacilityId = QStringLiteral("F2");
    inputs.selectedFacilityName = QStringLiteral("Karatina (as passed)");
    DispatchDestinationSearchField *field = makeField(inputs);
    settle();
    auto *chip = field->findChild<DestinationChip *>(QStringLiteral("destinationChip"));
    ASSERT_TRUE(chip->isVisible());
    EXPECT_EQ(chip->nameText(), QStringLiteral("Karatina (as passed)"));
    EXPECT_EQ(field->value(), QStringLiteral("F2"));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return searches() == 1 && !field->isLoading(); }, 3000));
    // The reply contains a row with the same id, and that row replaces the record made from the
    // passed name. The county in the detail text below comes from it as well.
    EXPECT_EQ(chip->nameText(), QStringLiteral("Karatina Dry Mill"));
    EXPECT_EQ(chip->detailText(), QStringLiteral("Dry mill · Nyeri"));
    // The chosen facility is the chip, not a result row.
    EXPECT_FALSE(tileIds(field).contains(QStringLiteral("F2")));
    saveSnapshot(window.get(), QStringLiteral("destination_field_inline"));
}

TEST_F(DestinationFieldTest, ACleardChoiceStaysClearedUntilTheParentPassesAnotherId)
{
    DispatchDestinationFieldInputs inputs;
    inputs.selectedFacilityId = QStringLiteral("F2");
    inputs.selectedFacilityName = QStringLiteral("Karatina");
    // The validator gets the current id or nothing, and treats an empty id like a missing one. It
    // accepts F2 at first and complains once the choice is cleared.
    inputs.validator = [](const std::optional<QString> &id) -> std::optional<QString> {
        if (!id || id->isEmpty())
            return QStringLiteral("Choose the destination facility.");
        return std::nullopt;
    };
    // Collects the ids reported through onSelected, so that the test can tell a user's choice from
    // a preselection.
    QStringList told;
    inputs.onSelected = [&told](const DispatchDestinationRecord &row) { told << row.value("facility_id").toString(); };
    DispatchDestinationSearchField *field = makeField(inputs);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return searches() == 1 && !field->isLoading(); }, 3000));
    EXPECT_TRUE(field->validate());
    auto *chip = field->findChild<DestinationChip *>(QStringLiteral("destinationChip"));
    field->findChild<QToolButton *>(QStringLiteral("destinationChipClear"))->click();
    settle();
    EXPECT_FALSE(chip->isVisible());
    // The inputs still name F2, yet value() is empty: the user's clearing outranks what the parent
    // passed.
    EXPECT_FALSE(field->value());
    EXPECT_FALSE(field->validate());
    EXPECT_EQ(field->findChild<QLabel *>(QStringLiteral("destinationValidation"))->text(),
              QStringLiteral("Choose the destination facility."));

    // The parent has no on-cleared handler and still passes F2: a completed search does
    // not choose it again.
    auto *edit = field->findChild<QLineEdit *>(QStringLiteral("destinationSearchInput"));
    QTest::keyClicks(edit, QStringLiteral("kara"));
    clock().advance(std::chrono::milliseconds(350));
    ASSERT_TRUE(waitForSearches(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return !field->isLoading(); }, 3000));
    EXPECT_FALSE(field->selection());
    EXPECT_FALSE(chip->isVisible());
    // With no chip for F2, it is an ordinary result again and can be tapped.
    EXPECT_TRUE(tileIds(field).contains(QStringLiteral("F2")));

    // Tapping the result chooses it and tells the parent.
    for (auto *tile : field->findChildren<DestinationResultTile *>())
        if (tile->property("facilityId").toString() == QLatin1String("F2") && tile->isVisible()) {
            tile->click();
            break;
        }
    settle();
    // Exactly one entry: neither the preselection nor the completed searches were reported as a
    // choice, only the tap.
    EXPECT_EQ(told, QStringList{QStringLiteral("F2")});
    EXPECT_EQ(field->value(), QStringLiteral("F2"));
    EXPECT_TRUE(chip->isVisible());

    // Cleared again, then the parent passes another facility: that one is shown.
    field->clearSelection();
    // The clearing holds against the id that was cleared, F2. A different id, F3, is a new request
    // from the parent and is taken up.
    inputs.selectedFacilityId = QStringLiteral("F3");
    inputs.selectedFacilityName = QStringLiteral("Nyeri WH");
    field->setInputs(inputs);
    settle();
    EXPECT_TRUE(chip->isVisible());
    EXPECT_EQ(field->selection()->value(QStringLiteral("facility_id")).toString(), QStringLiteral("F3"));
}

TEST_F(DestinationFieldTest, DropdownPreselectionGetsTheAllowedTypeAndThePickerChooses)
{
    DispatchDestinationFieldInputs inputs;
    inputs.presentation = DispatchDestinationFieldPresentation::dropdown;
    inputs.allowedFacilityTypes = {QStringLiteral("dry_mill")};
    inputs.excludedFacilityId = kDispatchFacility;
    inputs.label = QStringLiteral("Destination dry mill");
    inputs.hint = QStringLiteral("Search dry mills");
    inputs.definitionTitle = QStringLiteral("Where the parchment is hulled");
    inputs.definitionBody = QStringLiteral("The dry mill that receives this truck.");
    // This id is not in the catalogue, so no backend row can replace it. The chip has to live on
    // the passed id and name, with the type taken from the allowed types.
    inputs.selectedFacilityId = QStringLiteral("F-UNLISTED");
    inputs.selectedFacilityName = QStringLiteral("Kiambu Dry Mill");
    bool cleared = false;
    inputs.onCleared = [&cleared] { cleared = true; };
    DispatchDestinationSearchField *field = makeField(inputs);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return searches() == 1 && !field->isLoading(); }, 3000));
    auto *chip = field->findChild<DestinationChip *>(QStringLiteral("destinationChip"));
    // There is no county after the type, because a record made from id and name has none.
    EXPECT_EQ(chip->detailText(), QStringLiteral("Dry mill"));
    EXPECT_EQ(field->findChild<QLabel *>(QStringLiteral("destinationDropdownText"))->text(),
              QStringLiteral("Kiambu Dry Mill"));
    saveSnapshot(window.get(), QStringLiteral("destination_field_dropdown"));

    // The task finishes only when the picker closes, so it is kept here while the test works in
    // the modal, and is run to its end after the tile is clicked.
    auto picking = field->openDropdownPicker();
    ResponsiveModal *modal = shownModal();
    ASSERT_TRUE(modal);
    auto *sheet = modal->findChild<DispatchDestinationPickerSheet *>();
    ASSERT_TRUE(sheet);
    // The allowed type and the exclusion reach the sheet too: two dry mills remain of four
    // facilities.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return sheet->results().size() == 2; }, 3000));
    // A bottom sheet on a desktop-wide window too, a panel of 72 % of the window's height
    // with its two results whole in view.
    EXPECT_EQ(modal->form(), ResponsiveModal::Form::sheet);
    settle();
    const int fitted = modal->card()->height();
    // The product is cut to a whole pixel: a window 760 high gives 547.2, so 547.
    EXPECT_EQ(fitted, int(window->height() * 0.72));
    // QRect::bottom() is the last row inside the rectangle, hence height - 1 for a card that
    // touches the window's lower edge.
    EXPECT_EQ(modal->card()->geometry().bottom(), window->height() - 1);
    for (auto *tile : sheet->findChildren<DestinationResultTile *>()) {
        // Tiles lie deeper in the widget tree, so their position is mapped to the card before the
        // two rectangles are compared.
        const QRect onCard(tile->mapTo(modal->card(), QPoint(0, 0)), tile->size());
        EXPECT_TRUE(modal->card()->rect().contains(onCard)) << tile->property("facilityId").toString().toStdString();
    }
    saveSnapshot(window.get(), QStringLiteral("destination_picker_sheet"));
    // A narrower search keeps the height the sheet had: it does not jump while typed in.
    auto *search = sheet->findChild<QLineEdit *>(QStringLiteral("destinationPickerSearch"));
    QTest::keyClicks(search, QStringLiteral("karatina"));
    clock().advance(std::chrono::milliseconds(300));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return sheet->results().size() == 1; }, 3000));
    settle();
    EXPECT_EQ(modal->card()->height(), fitted);
    DestinationResultTile *karatina = nullptr;
    for (auto *tile : sheet->findChildren<DestinationResultTile *>())
        if (tile->property("facilityId").toString() == QLatin1String("F2"))
            karatina = tile;
    ASSERT_TRUE(karatina);
    karatina->click();
    // The click has settled the choice; the field takes it over as the task completes, so value()
    // is read only after this.
    runTask(std::move(picking));
    EXPECT_EQ(field->value(), QStringLiteral("F2"));
    EXPECT_EQ(chip->nameText(), QStringLiteral("Karatina Dry Mill"));
    // Here the parent did give an onCleared handler, and clearing through the chip must call it.
    field->findChild<QToolButton *>(QStringLiteral("destinationChipClear"))->click();
    EXPECT_TRUE(cleared);
}

TEST_F(DestinationFieldTest, ThePickerIsSeventyTwoPercentOfTheWindowWithManyResultsToo)
{
    // Adds M0 to M19, all with one name, since only their number matters. The temporary id text
    // lives until the call ends, and fieldFacility copies it into the JSON object.
    for (int i = 0; i < 20; ++i)
        catalogue.append(fieldFacility(QByteArray("M") + QByteArray::number(i), "Mathira Dry Mill", "dry_mill"));
    DispatchDestinationFieldInputs inputs;
    inputs.presentation = DispatchDestinationFieldPresentation::dropdown;
    DispatchDestinationSearchField *field = makeField(inputs);
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return searches() == 1 && !field->isLoading(); }, 3000));
    auto picking = field->openDropdownPicker();
    ResponsiveModal *modal = shownModal();
    ASSERT_TRUE(modal);
    auto *sheet = modal->findChild<DispatchDestinationPickerSheet *>();
    // Four first rows plus twenty added ones make 24. The inputs exclude nothing, so the own hub
    // is counted.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return sheet->results().size() == 24; }, 3000));
    settle();
    // Same share of the height as with two results: the panel's size does not follow its content.
    EXPECT_EQ(modal->card()->height(), int(window->height() * 0.72));
    EXPECT_EQ(modal->card()->geometry().bottom(), window->height() - 1);
    // Closing without a choice must also end the picking task, which is then run out before the
    // test leaves.
    modal->dismiss();
    runTask(std::move(picking));
}

TEST_F(DestinationFieldTest, EmptyAndFailedSearchTexts)
{
    // Emptied before the field is built, so that its first search already finds nothing.
    catalogue = QJsonArray();
    DispatchDestinationSearchField *field = makeField({});
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return searches() == 1 && !field->isLoading(); }, 3000));
    EXPECT_TRUE(field->findChild<QLabel *>(QStringLiteral("destinationNoMatch"))->isVisible());

    // The sheet runs a first search of its own, which brings the shared count to two.
    auto *sheet = new DispatchDestinationPickerSheet(*state, QStringLiteral("Pick"), QStringLiteral("Search"), std::nullopt,
                                                     {}, host);
    hostColumn->addWidget(sheet);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return searches() == 2; }, 3000));
    auto *empty = sheet->findChild<QLabel *>(QStringLiteral("destinationPickerEmpty"));
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return empty->isVisible(); }, 3000));
    EXPECT_EQ(empty->text(), QStringLiteral("No facilities match your search."));

    failSearches = true;
    QTest::keyClicks(sheet->findChild<QLineEdit *>(QStringLiteral("destinationPickerSearch")), QStringLiteral("x"));
    clock().advance(std::chrono::milliseconds(300));
    // The label that said nothing matched is reused for the failure, so the wait is for its text
    // and not for its visibility.
    ASSERT_TRUE(QTest::qWaitFor([&] { settle(); return empty->text() == QLatin1String("Could not load facilities."); }, 3000));
    // The failure reads in the classification's words, not as the server's internal text.
    const QString failed = sheet->findChild<QLabel *>(QStringLiteral("destinationPickerError"))->text();
    EXPECT_FALSE(failed.isEmpty());
    EXPECT_FALSE(failed.contains(QStringLiteral("search is down"))) << failed.toStdString();
    EXPECT_TRUE(UserErrorText::isReadableSentence(failed)) << failed.toStdString();

    // Offline, the field shows the guard's sentence in red and no results.
    state->isOnline = false;
    // The typing delay still applies offline; the refusal appears after it has run out.
    QTest::keyClicks(field->findChild<QLineEdit *>(QStringLiteral("destinationSearchInput")), QStringLiteral("y"));
    clock().advance(std::chrono::milliseconds(350));
    settle();
    // Checked with ASSERT because the optional is dereferenced next. failSearches is still true,
    // so the exact sentence below also shows that the text comes from the guard and not from a
    // failed reply.
    ASSERT_TRUE(field->errorText());
    EXPECT_EQ(*field->errorText(),
              QStringLiteral("Dispatch destination lookup requires a verified, online collection-hub operator."));
    // This label was visible after the first empty search and must give way to the error.
    EXPECT_FALSE(field->findChild<QLabel *>(QStringLiteral("destinationNoMatch"))->isVisible());
}
