/*
 * Runs the processing floor screens and the stage sheet in a real window against scripted backend
 * replies, so that tests can drive them as a user would. A test first adds its rows and progress,
 * then calls one of the show helpers, because the screen starts loading as it is built. Each
 * helper goes through showWindow, which replaces the previous window and everything in it, and
 * then waits until the content or a failure is there. The stage sheet runs as a coroutine whose
 * answer comes back through a shared cell, and that cell is emptied whenever its window goes away.
 */
#pragma once

// The processing floor screens on the fake backend: a window of a chosen width, the stage
// recording sheet opened on it for a lot with its progress served by the backend, and the
// runs screen and the quality releases queue shown in it.

#include "processing_fixture.h"
#include "support/pull_gesture.h"

#include "navigation/navigator.h"
#include "screens/processing/final_quality_sheet.h"
#include "screens/processing/processing_run_card.h"
#include "screens/processing/processing_runs_screen.h"
#include "screens/processing/processing_step_sheet.h"
#include "screens/processing/quality_releases_screen.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processing_runs_view.h"
#include "services/processing/quality_releases_view.h"
#include "support/modal_look_checks.h"
#include "support/scripted_file_picker.h"
#include "support/ui_driver.h"
#include "support/visual_checks.h"
#include "widgets/processing/header_pill.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

class FloorRunsTest : public ProcessingFixture
{
protected:
    void SetUp() override
    {
        ProcessingFixture::SetUp();
        // The map is read when the request arrives, so a test may add or change progress after
        // SetUp. An unknown lot gets a successful reply holding JSON null, not an error.
        m_backend.onRpc(QStringLiteral("get_primary_processing_lot_progress"), [this](const QJsonObject &p) {
            const QString lot = p.value("p_lot").toString();
            if (!progressByLot.contains(lot))
                return FakeReply::json(200, QJsonValue());
            return FakeReply::json(200, progressByLot.value(lot));
        });
        m_backend.table(QStringLiteral("facility_storage_location_occupancy"));
        m_backend.onRpc(QStringLiteral("get_current_facility_evidence_context"),
                        [](const QJsonObject &) { return FakeReply::json(200, QStringLiteral("fac-wet-1")); });
        m_backend.onRpc(QStringLiteral("register_trace_evidence"),
                        [](const QJsonObject &) { return FakeReply::json(200, QJsonValue()); });
        // By default a completed stage leaves the lot in progress. A test that needs another
        // outcome registers its own handler under the same name after SetUp.
        m_backend.onRpc(QStringLiteral("complete_primary_processing_stage"), [](const QJsonObject &) {
            return FakeReply::json(200, QJsonObject{{"processing_state", "processing_wip"}});
        });
    }
    // The cell points at a result owned by the caller of openSheet, often a local of the test
    // body, which has ended by now. It must be emptied before the window closes the sheet, or the
    // resumed coroutine would write through a dangling pointer.
    void TearDown() override
    {
        *sheetResult = nullptr;
        window.reset();
        ProcessingFixture::TearDown();
    }

    QWidget *showWindow(int width, int height = 900)
    {
        // A sheet still open closes with the old window, later, when the result it was
        // opened for (and this fixture) may have gone: its answer then goes nowhere.
        *sheetResult = nullptr;
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto *column = new QVBoxLayout(window.get());
        // Without margins the screen gets the whole window width, so the width a test asks for is
        // the one the layout is chosen by.
        column->setContentsMargins(0, 0, 0, 0);
        window->show();
        return window.get();
    }

    // Opens the stage sheet for lot `id` on a window `width` px wide.
    ProcessingStepSheet *openSheet(int width, const char *id, std::optional<QVariant> *result)
    {
        showWindow(width);
        // Each opening gets a new cell. An earlier coroutine keeps the old one, which showWindow
        // has just emptied, so a late answer from that sheet cannot land in this result.
        sheetResult = std::make_shared<std::optional<QVariant> *>(result);
        const QVariantMap lot = {{"aggregate_lot_id", id}, {"lot_code", QStringLiteral("LOT-") + id}};
        // The lambda captures nothing on purpose: it is a temporary, and captures would be gone
        // once the coroutine resumes. Its parameters are copied into the coroutine frame and stay
        // valid.
        sheetTask = std::make_unique<QCoro::Task<>>(
            [](QWidget *w, AppState *s, QVariantMap l,
               std::shared_ptr<std::optional<QVariant> *> out) -> QCoro::Task<> {
                QVariant answer = co_await showProcessingStepSheet(w, l, *s);
                // Looked at after the wait, not before, because the cell may have been emptied
                // while the sheet was open.
                if (*out)
                    **out = std::move(answer);
            }(window.get(), state.get(), lot, sheetResult));
        ProcessingStepSheet *sheet = nullptr;
        // A function that returns a value cannot use ASSERT_TRUE, so a timeout is recorded and
        // null goes back to the caller, who has to check it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (sheet = window->findChild<ProcessingStepSheet *>()) != nullptr; }, 3000));
        // Either outcome ends the wait, so tests of a failed load can use this helper too.
        if (sheet)
            EXPECT_TRUE(QTest::qWaitFor([&] { return sheet->findChild<QWidget *>("stepContent") != nullptr
                                                  || sheet->findChild<QWidget *>("stepLoadFailed") != nullptr; },
                                        5000));
        return sheet;
    }

    QString errorText(const char *name) const
    {
        // Takes the first non-empty label inside a visible widget of that name and joins its lines
        // with spaces. An empty string means that nothing is shown yet, which lets tests poll on
        // it.
        for (QWidget *w : window->findChildren<QWidget *>(QLatin1String(name)))
            if (w->isVisible())
                for (QLabel *label : w->findChildren<QLabel *>())
                    if (!label->text().isEmpty())
                        return label->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QString();
    }
    void expectClean(QWidget *root) const
    {
        const QStringList faults = VisualChecks::settledPageFaults(root);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    }
    QString photo(const QString &name) const
    {
        // The name may hold subfolders, as the parent path is created first. The name is also part
        // of the bytes, so files with different names differ in content.
        const QString path = QDir(tempPath(QStringLiteral("photos"))).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("photo-bytes-" + name.toUtf8());
        return path;
    }

    // Keyed by aggregate_lot_id; the value is sent as the whole reply.
    QHash<QString, QJsonObject> progressByLot;
    // Where the open sheet's answer goes; shared with the sheet's coroutine, which may
    // outlive this fixture.
    std::shared_ptr<std::optional<QVariant> *> sheetResult =
        std::make_shared<std::optional<QVariant> *>(nullptr);
    std::unique_ptr<QWidget> window;
    std::unique_ptr<QCoro::Task<>> sheetTask;
};

class FloorRunsScreenTest : public FloorRunsTest
{
protected:
    ProcessingRunsScreen *showRuns(int width, bool embedded = false)
    {
        showWindow(width);
        auto *screen = new ProcessingRunsScreen(*state, embedded, window.get());
        window->layout()->addWidget(screen);
        // The error panel is used without a null check, so the screen has to create it in its
        // constructor. The two layouts are awaited by their mere existence.
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QWidget *>("runsError")->isVisible()
                                              || screen->findChild<QWidget *>("runsWide") != nullptr
                                              || screen->findChild<QWidget *>("runsNarrow") != nullptr; },
                                    5000));
        settle();
        return screen;
    }
    // Adds a lot in progress together with the matching progress reply. Call it before the screen
    // loads, or before a retry that should find it.
    void addRun(const char *id, const char *next, double weight, const char *form = "wet_parchment")
    {
        QJsonObject row = floorLot(id, "processing_wip", form);
        row.insert("total_weight_kg", weight);
        addRow("aggregate_lots", row);
        // The history holds the wet-mill stages recorded before the next one.
        QJsonArray history;
        // Stages are added until the next one is met: "drying" gives pulping and washing,
        // "pulping" gives none. A name outside the list, other than "milling", would give all
        // three.
        for (const char *stage : {"pulping", "washing", "drying"}) {
            // Milling follows none of these stages here: the loop stops at once and the history
            // stays empty.
            if (qstrcmp(stage, next) == 0 || qstrcmp(next, "milling") == 0)
                break;
            history.append(QJsonObject{{"stage", stage}});
        }
        progressByLot.insert(QString::fromLatin1(id),
                             QJsonObject{{"next_stage", next}, {"history", history}, {"required_output_weight", true}});
    }
};

class QualityReleasesScreenTest : public FloorRunsTest
{
protected:
    // Works like showRuns: the returned screen belongs to the window and dies at the next
    // showWindow.
    QualityReleasesScreen *showQueue(int width, bool embedded = false)
    {
        showWindow(width);
        auto *screen = new QualityReleasesScreen(*state, embedded, window.get());
        window->layout()->addWidget(screen);
        EXPECT_TRUE(QTest::qWaitFor([&] { return screen->findChild<QWidget *>("qualityError")->isVisible()
                                              || screen->findChild<QWidget *>("qualityWide") != nullptr
                                              || screen->findChild<QWidget *>("qualityNarrow") != nullptr; },
                                    5000));
        settle();
        return screen;
    }
    void addWaiting(const char *id, double weight)
    {
        // No progress is stored for the lot, so asking for it yields null until the test adds an
        // entry.
        QJsonObject row = floorLot(id, "awaiting_quality_release", "dry_parchment");
        row.insert("total_weight_kg", weight);
        addRow("aggregate_lots", row);
    }
};
