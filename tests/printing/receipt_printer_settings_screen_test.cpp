// The receipt printer settings page: loading per facility, writes in the order of the
// changes, the test print and the paired-printer scan, and how the page looks.
#include "printing_fixture.h"

#include "navigation/navigator.h"
#include "screens/aggregator/receipt_printer_settings_screen.h"
#include "screens/more/more_components.h"
#include "services/app_state.h"
#include "support/ui_driver.h"

#include <QtCore/QJsonDocument>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

using namespace std::chrono_literals;

// Preferences that remember every write in order.
class RecordingPreferences final : public Preferences
{
public:
    // An unknown key gives an invalid QVariant, whose toString() is empty.
    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &value) override
    {
        m_values.insert(key, value);
        // Logged in call order and as text, since the configuration is stored as JSON text.
        // Removals are not logged.
        writes.append({key, value.toString()});
    }
    void remove(const QString &key) override { m_values.remove(key); }
    bool contains(const QString &key) const override { return m_values.contains(key); }
    QStringList keys() const override { return m_values.keys(); }

    // Key and text of each write, oldest first. storeConfig() empties it, so a test sees only what
    // the page wrote.
    QList<QPair<QString, QString>> writes;

private:
    QVariantMap m_values;
};

// Text that is empty or no JSON object gives an empty object, so a key looked up in it yields the
// caller's fallback rather than an error.
QJsonObject settingsStoredJson(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// A facility id that takes `delay` to arrive, as a backend lookup does.
QCoro::Task<std::optional<QString>> settingsSlowFacilityId(std::optional<QString> id, std::chrono::milliseconds delay)
{
    // The id is taken by value, so the coroutine holds its own copy across this wait. The tests
    // let the delay pass with clock().advance().
    co_await sleepFor(delay);
    co_return id;
}

// Drives the real page inside a navigator, over recorded preferences and a clock that the tests
// move. A test stores a configuration, opens the page, acts on its widgets, calls settle() so that
// the queued writes finish, and then compares the page with the stored text.
class ReceiptPrinterSettingsScreenTest : public PrintingFixture
{
protected:
    void SetUp() override
    {
        PrintingFixture::SetUp();
        // Installed after the base SetUp, so that nothing installed there can take the place of
        // the recording preferences.
        auto recording = std::make_unique<RecordingPreferences>();
        // The pointer is taken before the move hands ownership to the registry; from then on the
        // test only borrows the object.
        prefsLog = recording.get();
        PlatformRegistry::install<Preferences>(std::move(recording));
        // A fixed time makes the stamp of a successful test print predictable.
        clock().setNow(PrintingTest::receiptTime());
        state = AppState::createDetached();
    }
    void TearDown() override
    {
        // The screen is null if the test never opened a page or the page has been deleted, as
        // after going back.
        if (screen) {
            settle();
            // Writes still queued need the preferences and the application state, so they are
            // finished before either is taken down.
            runTask(screen->saveQueue().waitUntilIdle());
        }
        // The page was built on *state, so the window that holds the page goes before the state
        // does.
        window.reset();
        state.reset();
        PrintingFixture::TearDown();
    }

    // The page pushed over a workstation page, as the receive-produce screen opens it.
    ReceiptPrinterSettingsScreen *open(int width, ReceiptPrinterSettingsScreen::FacilityIdSource facility = {},
                                       int height = 1100)
    {
        // A second open() in the same test replaces the window here and so destroys the earlier
        // page. Its queue must be idle by then.
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        layout->addWidget(navigator);
        navigator->registerRoute(QStringLiteral("/aggregator/receive-produce"), [](const QVariant &, QWidget *parent) -> QWidget * {
            return new QLabel(QStringLiteral("workstation"), parent);
        });
        // The route's factory captures this pointer and a copy of the facility source, not the
        // fixture. The state outlives the navigator because TearDown resets the window first.
        AppState *s = state.get();
        navigator->registerRoute(QStringLiteral("/printer"), [s, facility](const QVariant &, QWidget *parent) -> QWidget * {
            return new ReceiptPrinterSettingsScreen(*s, false, parent, facility);
        });
        // The workstation goes underneath so that the page's back button has a route to return to.
        navigator->pushNamed(QStringLiteral("/aggregator/receive-produce"));
        navigator->pushNamed(QStringLiteral("/printer"));
        window->show();
        // Null if the top page is of another type.
        screen = qobject_cast<ReceiptPrinterSettingsScreen *>(navigator->currentWidget());
        // Lets a load that needs no clock time finish, so tests without a facility source can use
        // the widgets as soon as open() returns.
        QCoreApplication::processEvents();
        return screen;
    }
    void settle()
    {
        // Moves in small steps because queued writes follow one another: a delay that starts only
        // after the previous write is done needs a further advance. It gives up after 100 steps,
        // 10 seconds on the test clock, so a stuck queue ends in a failed expectation and not in
        // an endless loop. The screen must exist.
        for (int i = 0; i < 100 && (screen->isLoading() || !screen->saveQueue().isIdle()); ++i)
            clock().advance(100ms);
        QCoreApplication::processEvents();
    }
    void storeConfig(const ReceiptPrinterConfig &config, const std::optional<QString> &facility = std::nullopt)
    {
        // To be called before open(), which loads the configuration. The log is emptied afterwards
        // so that this preparatory write is not counted as one of the page's.
        prefsLog->setValue(ReceiptPrinterConfigStore::scopedKey(facility), QString::fromUtf8(config.toJsonText()));
        prefsLog->writes.clear();
    }
    QJsonObject stored(const std::optional<QString> &facility = std::nullopt) const
    {
        // Reads the preferences, not the page, so it shows what was really saved. Without an
        // argument it reads the bare key.
        return settingsStoredJson(prefsLog->value(ReceiptPrinterConfigStore::scopedKey(facility)).toString());
    }
    template <typename T = QWidget>
    T *widget(const char *name) const
    {
        // Gives null when no such widget exists, which the tests also use to check that a part of
        // the page is absent.
        return Ui::find<T>(window.get(), QLatin1String(name));
    }

    // Borrowed from the registry, which owns the object.
    RecordingPreferences *prefsLog = nullptr;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QWidget> window;
    Navigator *navigator = nullptr;
    // A QPointer, because the navigator may delete the page while a test runs; it then turns null,
    // and TearDown checks for that.
    QPointer<ReceiptPrinterSettingsScreen> screen;
};

TEST_F(ReceiptPrinterSettingsScreenTest, HostTypingIsStoredInKeystrokeOrder)
{
    storeConfig(PrintingTest::networkPrinter(QString(), 9100));
    // Each write's facility lookup is slower than the next one's, so writes that did not
    // wait for each other would land in reverse order.
    auto lookups = std::make_shared<int>(0);
    open(900, [lookups]() {
        const int n = (*lookups)++;
        // The load is lookup 0 and takes 400 ms. The ten keystrokes that follow get 370 ms down to
        // 100 ms, each 30 ms less than the one before, and the floor of 0 is first needed at
        // lookup 14.
        const std::chrono::milliseconds delay(qMax(0, 400 - 30 * n));
        return settingsSlowFacilityId(std::nullopt, delay);
    });
    clock().advance(500ms); // the load's own lookup
    ASSERT_FALSE(screen->isLoading());
    ASSERT_TRUE(Ui::type(window.get(), QStringLiteral("receiptPrinterHostField"), QStringLiteral(" 10.0.0.50")));
    settle();

    QStringList hosts;
    for (const auto &[key, text] : prefsLog->writes) {
        EXPECT_EQ(key, QStringLiteral("receipt_printer_config_v1"));
        hosts.append(settingsStoredJson(text).value(QStringLiteral("networkHost")).toString());
    }
    // Ten keystrokes, ten writes. The first is the leading blank, which is trimmed away and so
    // stores an empty host.
    EXPECT_EQ(hosts, (QStringList{QString(), QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("10."),
                                  QStringLiteral("10.0"), QStringLiteral("10.0."), QStringLiteral("10.0.0"),
                                  QStringLiteral("10.0.0."), QStringLiteral("10.0.0.5"), QStringLiteral("10.0.0.50")}));
    EXPECT_EQ(screen->shownConfig().networkHost(), QStringLiteral("10.0.0.50"));
    // Only the stored value is trimmed. The field keeps the blank as typed, so saving does not
    // change the text under the user's cursor.
    EXPECT_EQ(widget<QLineEdit>("receiptPrinterHostField")->text(), QStringLiteral(" 10.0.0.50"));
    EXPECT_TRUE(widget<QPushButton>("receiptPrinterTestButton")->isEnabled());
    saveSnapshot(window.get(), QStringLiteral("receipt_printer_settings_network"));
}

TEST_F(ReceiptPrinterSettingsScreenTest, PortFieldFallsBackTo9100)
{
    storeConfig(PrintingTest::networkPrinter(QStringLiteral("10.0.0.5"), 9101));
    open(900);
    QLineEdit *port = widget<QLineEdit>("receiptPrinterPortField");
    ASSERT_TRUE(port);
    EXPECT_EQ(port->text(), QStringLiteral("9101"));
    // Selecting everything first makes the deletion a single edit, from 9101 straight to an empty
    // field.
    port->selectAll();
    QTest::keyClick(port, Qt::Key_Backspace);
    settle();
    // The fallback goes into the stored value only. Were it written back into the field, the user
    // could not clear it to type another port.
    EXPECT_EQ(port->text(), QString());
    EXPECT_EQ(stored().value(QStringLiteral("networkPort")).toInt(), 9100);
    // The last keystroke turns 91 into text that is no number, so the expected 9100 shows that the
    // fallback replaces the 91 typed just before and that it is not left in place.
    QTest::keyClicks(port, QStringLiteral("91x"));
    settle();
    EXPECT_EQ(stored().value(QStringLiteral("networkPort")).toInt(), 9100);
    port->clear();
    // Blanks around the number are accepted, and 9200 is what gets stored.
    QTest::keyClicks(port, QStringLiteral(" 9200 "));
    settle();
    EXPECT_EQ(stored().value(QStringLiteral("networkPort")).toInt(), 9200);
}

TEST_F(ReceiptPrinterSettingsScreenTest, StatusStyleFollowsTheOutcome)
{
    storeConfig(PrintingTest::bluetoothPrinter());
    open(900);
    link().bluetoothOn = false;
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterTestButton")));
    // The print runs through the event loop, so this waits in real time, for at most 3 seconds,
    // and not on the test clock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isPrinting(); }, 3000));
    EXPECT_EQ(screen->statusMessage(), QStringLiteral("Bluetooth is turned off."));
    // The message names no failure, yet it is one: the box shows it as an error.
    EXPECT_EQ(widget<QFrame>("receiptPrinterStatusBox")->property("tone").toString(), QStringLiteral("error"));
    saveSnapshot(window.get(), QStringLiteral("receipt_printer_settings_bluetooth_off"));

    link().bluetoothOn = true;
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterTestButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isPrinting(); }, 3000));
    // A successful print also stamps the configuration, and that write goes through the save
    // queue. The badge and the stored time are checked only after it is done.
    settle();
    EXPECT_EQ(screen->statusMessage(), QStringLiteral("Test receipt sent to the printer."));
    EXPECT_EQ(widget<QFrame>("receiptPrinterStatusBox")->property("tone").toString(), QStringLiteral("success"));
    // One write in all: the attempt with Bluetooth off sent nothing.
    EXPECT_EQ(link().written.size(), 1);
    QLabel *badge = widget<QLabel>("receiptPrinterLastVerified");
    ASSERT_TRUE(badge);
    // The check mark is the bundled icon beside the text, never a font glyph in it.
    EXPECT_EQ(badge->text(), QStringLiteral("Last verified test: 2025-03-04 09:05:41"));
    QLabel *check = widget<QLabel>("receiptPrinterLastVerifiedIcon");
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->isVisible());
    // A label can be visible with no picture in it, so this also checks that the icon was really
    // loaded.
    EXPECT_FALSE(check->pixmap().isNull());
    saveSnapshot(window.get(), QStringLiteral("receipt_printer_settings_test_sent"));
    // The badge shows the time as local time, while the stored text is the same moment in UTC with
    // milliseconds and a Z.
    EXPECT_EQ(stored().value(QStringLiteral("lastSuccessfulTestAt")).toString(),
              PrintingTest::receiptTime().toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z'));

    // Fails right after a success, to show that the box does not keep the earlier success tone.
    link().writeReply = FakeBluetoothPrinterLink::Reply::refuse;
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterTestButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isPrinting(); }, 3000));
    EXPECT_EQ(screen->statusMessage(), QStringLiteral("The printer did not accept the print job."));
    EXPECT_EQ(widget<QFrame>("receiptPrinterStatusBox")->property("tone").toString(), QStringLiteral("error"));
}

TEST_F(ReceiptPrinterSettingsScreenTest, TestPrintOnADeadPrinterEndsAfterEightSeconds)
{
    storeConfig(PrintingTest::bluetoothPrinter());
    open(900);
    // The connection attempt gets no answer, so only the time limit can end the print.
    link().connectReply = FakeBluetoothPrinterLink::Reply::hang;
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterTestButton")));
    QPushButton *button = widget<QPushButton>("receiptPrinterTestButton");
    // Checked without any wait in between: the button must be locked by the click itself, or a
    // second click could start another print.
    EXPECT_TRUE(screen->isPrinting());
    EXPECT_EQ(button->text(), QStringLiteral("Printing…"));
    EXPECT_FALSE(button->isEnabled());
    clock().advance(8000ms);
    // The advance passes the limit, but the page learns of it through the event loop, hence this
    // short real wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isPrinting(); }, 2000));
    EXPECT_EQ(screen->statusMessage(),
              QStringLiteral("Could not connect to the printer at ") + PrintingTest::printerMac + QStringLiteral("."));
    EXPECT_EQ(widget<QFrame>("receiptPrinterStatusBox")->property("tone").toString(), QStringLiteral("error"));
    EXPECT_EQ(button->text(), QStringLiteral("Print Test Receipt"));
    EXPECT_TRUE(button->isEnabled());
    // A missing key and a null both mean that no test succeeded. The key is looked for first
    // because a missing value is undefined in Qt's JSON, and isNull() is false for it.
    EXPECT_FALSE(stored().contains(QStringLiteral("lastSuccessfulTestAt")) && !stored().value(QStringLiteral("lastSuccessfulTestAt")).isNull());
}

TEST_F(ReceiptPrinterSettingsScreenTest, ScanAndSelectAPairedPrinter)
{
    ReceiptPrinterConfigChanges enable;
    // The default configuration is disabled. With it enabled, the missing printer address is the
    // only thing left that keeps the test button off.
    enable.enabled = true;
    storeConfig(ReceiptPrinterConfig().copyWith(enable));
    open(520);
    EXPECT_EQ(widget<QLabel>("receiptPrinterDeviceName")->text(), QStringLiteral("No printer selected"));
    EXPECT_FALSE(widget<QPushButton>("receiptPrinterTestButton")->isEnabled());
    EXPECT_TRUE(widget<QLabel>("receiptPrinterTestHint"));
    saveSnapshot(window.get(), QStringLiteral("receipt_printer_settings_unconfigured_narrow"));

    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterScanButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isScanning(); }, 3000));
    // An empty list is a failed scan for the user, so it gets a message on what to do and the
    // error tone.
    EXPECT_EQ(screen->statusMessage(),
              QStringLiteral("No paired Bluetooth printers found. Pair the printer in system settings first."));
    EXPECT_EQ(widget<QFrame>("receiptPrinterStatusBox")->property("tone").toString(), QStringLiteral("error"));

    // The second device has no name. It must still be counted and get its own row.
    link().paired = {{QStringLiteral("XP-58 Receipt"), PrintingTest::printerMac}, {QString(), PrintingTest::otherPrinterMac}};
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterScanButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->isScanning(); }, 3000));
    EXPECT_EQ(screen->statusMessage(), QStringLiteral("Found 2 paired device(s)."));
    EXPECT_EQ(widget<QFrame>("receiptPrinterStatusBox")->property("tone").toString(), QStringLiteral("success"));
    // Rows count from 0, so the presence of row 1 shows that the list is complete before row 0 is
    // clicked.
    ASSERT_TRUE(Ui::waitFor(window.get(), QStringLiteral("receiptPrinterDeviceRow_1")));

    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterDeviceRow_0")));
    settle();
    EXPECT_EQ(widget<QLabel>("receiptPrinterDeviceName")->text(), QStringLiteral("XP-58 Receipt"));
    EXPECT_EQ(widget<QLabel>("receiptPrinterDeviceMac")->text(), PrintingTest::printerMac);
    // Both rows are checked, since the selection must mark the chosen address only.
    EXPECT_TRUE(widget<QPushButton>("receiptPrinterDeviceRow_0")->property("selected").toBool());
    EXPECT_FALSE(widget<QPushButton>("receiptPrinterDeviceRow_1")->property("selected").toBool());
    EXPECT_EQ(stored().value(QStringLiteral("bluetoothMacAddress")).toString(), PrintingTest::printerMac);
    EXPECT_TRUE(widget<QPushButton>("receiptPrinterTestButton")->isEnabled());
    saveSnapshot(window.get(), QStringLiteral("receipt_printer_settings_paired_narrow"));
}

TEST_F(ReceiptPrinterSettingsScreenTest, SwitchesSegmentsAndPaperWidth)
{
    ReceiptPrinterConfigChanges wide;
    // The page names no 72 mm paper here: a stored 72 is shown as the 80 mm entry.
    wide.paperWidthMm = 72;
    storeConfig(PrintingTest::bluetoothPrinter().copyWith(wide));
    open(900);
    QComboBox *paper = widget<QComboBox>("receiptPrinterPaperWidth");
    ASSERT_TRUE(paper);
    EXPECT_EQ(paper->currentText(), QStringLiteral("80 mm standard thermal (wide)"));

    // Disabling takes the test print away, whatever the transport says.
    ASSERT_TRUE(widget<MoreSwitch>("receiptPrinterEnabledSwitch"));
    QTest::mouseClick(widget<MoreSwitch>("receiptPrinterEnabledSwitch"), Qt::LeftButton);
    settle();
    // The fallback is true, so a key that was not written fails the check.
    EXPECT_FALSE(stored().value(QStringLiteral("enabled")).toBool(true));
    EXPECT_FALSE(widget<MoreSwitch>("receiptPrinterEnabledSwitch")->isOn());
    EXPECT_FALSE(widget<QPushButton>("receiptPrinterTestButton")->isEnabled());
    EXPECT_TRUE(widget<QLabel>("receiptPrinterTestHint"));

    // Two changes with no settle() between them. Both must be in the stored text at the end, so
    // the second write has to build on the first change and not on the configuration as loaded.
    QTest::mouseClick(widget<MoreSwitch>("receiptPrinterAutoPrintSwitch"), Qt::LeftButton);
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterNetworkSegment")));
    settle();
    EXPECT_FALSE(stored().value(QStringLiteral("autoPrintOnIntake")).toBool(true));
    EXPECT_EQ(stored().value(QStringLiteral("connectionKind")).toString(), QStringLiteral("network"));
    EXPECT_TRUE(widget<QLineEdit>("receiptPrinterHostField"));
    // The Bluetooth panel has to be gone and the host field present, since only the chosen
    // transport's fields are shown.
    EXPECT_FALSE(widget<QWidget>("receiptPrinterBluetoothPanel"));

    paper->setCurrentIndex(1);
    // QComboBox emits activated() only for a choice made by the user, not for setCurrentIndex(),
    // so the test emits it itself.
    Q_EMIT paper->activated(1);
    settle();
    EXPECT_EQ(stored().value(QStringLiteral("paperWidthMm")).toInt(), 58);
    // Switching to network keeps the Bluetooth address, so switching back needs no new scan.
    EXPECT_EQ(stored().value(QStringLiteral("bluetoothMacAddress")).toString(), PrintingTest::printerMac);
}

TEST_F(ReceiptPrinterSettingsScreenTest, OfflineChangesStayUnderTheBareKey)
{
    // Stored under the facility's key, while the first page's lookup finds no facility and so
    // works with the bare key.
    storeConfig(PrintingTest::networkPrinter(QStringLiteral("facility-printer"), 9100), QStringLiteral("FAC-1"));
    open(900, [] { return settingsSlowFacilityId(std::nullopt, 0ms); });
    settle();
    EXPECT_EQ(screen->shownConfig(), ReceiptPrinterConfig()); // nothing stored offline yet
    QTest::mouseClick(widget<MoreSwitch>("receiptPrinterEnabledSwitch"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(stored().value(QStringLiteral("enabled")).toBool());
    // The next open() destroys this page, so its writes must be done first.
    runTask(screen->saveQueue().waitUntilIdle());

    // Back online the facility's own settings show, without the offline change.
    open(900, [] { return settingsSlowFacilityId(QStringLiteral("FAC-1"), 0ms); });
    settle();
    EXPECT_EQ(screen->shownConfig().networkHost(), QStringLiteral("facility-printer"));
    EXPECT_EQ(widget<QLineEdit>("receiptPrinterHostField")->text(), QStringLiteral("facility-printer"));
    // The facility's text still holds its own host: the offline change was neither merged into it
    // nor written over it.
    EXPECT_EQ(stored(QStringLiteral("FAC-1")).value(QStringLiteral("networkHost")).toString(), QStringLiteral("facility-printer"));
}

TEST_F(ReceiptPrinterSettingsScreenTest, BackClosesThePage)
{
    open(900);
    ASSERT_TRUE(widget<QPushButton>("receiptPrinterBackToWorkstation"));
    ASSERT_TRUE(Ui::click(window.get(), QStringLiteral("receiptPrinterBackToWorkstation")));
    // The page was pushed over the workstation, so closing it must bring that route back and not
    // open a new one.
    EXPECT_EQ(navigator->currentRoute(), QStringLiteral("/aggregator/receive-produce"));
}

TEST_F(ReceiptPrinterSettingsScreenTest, ShowsOnlyAProgressIndicatorWhileLoading)
{
    // The lookup takes 2 seconds on the test clock, which stands still until the advance below, so
    // the loading state can be examined at leisure.
    open(900, [] { return settingsSlowFacilityId(std::nullopt, 2000ms); });
    EXPECT_TRUE(screen->isLoading());
    EXPECT_TRUE(widget<QWidget>("receiptPrinterLoading"));
    // The rest of the page is not there yet, so no setting can be changed before the stored ones
    // are known.
    EXPECT_FALSE(widget<QWidget>("receiptPrinterAppBar"));
    clock().advance(2000ms);
    EXPECT_FALSE(screen->isLoading());
    EXPECT_TRUE(widget<QWidget>("receiptPrinterAppBar"));
}

} // namespace
