#pragma once

#include "screens/imports/roster_screen_parts.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class QLineEdit;
class QVBoxLayout;

// "Import Farmer Roster" ("/aggregator/farmer-roster-import"): saves the blank roster
// workbook, reads a filled XLSX or CSV roster and stages it on the backend as an import batch
// (create, stage every row, validate, preview), shows the backend's preview, and commits the
// batch under a board resolution reference. Nothing is kept on the device; a staged batch
// that is never committed stays on the backend. The page closes with true after a commit.
class FarmerRosterImportScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FarmerRosterImportScreen(QWidget *parent = nullptr);
    FarmerRosterImportScreen(AppState &state, QWidget *parent);

    // The three actions. Each shows the progress page while it runs.
    QCoro::Task<> downloadTemplate();
    QCoro::Task<> pickAndStage();
    QCoro::Task<> commit();

    // `path`, with ".xlsx" added unless it already ends with it (in any case).
    static QString ensureXlsxExtension(const QString &path);
    // Preview cards stand in two columns from this width of the grid up.
    static constexpr int kTwoColumnWidth = 700;
    static int previewColumnsForWidth(int width);

    bool isBusy() const { return m_busy; }
    const std::optional<QString> &stagedBatchId() const { return m_batchId; }
    const std::optional<QVariantMap> &previewResult() const { return m_preview; }
    const QList<QVariantMap> &parsedRows() const { return m_rows; }
    const std::optional<QString> &fileName() const { return m_fileName; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setBusy(bool busy);
    // Rebuilds the sections below the upload card from the state.
    void build();
    QWidget *buildUploadCard(QWidget *parent);
    QWidget *buildFileCard(QWidget *parent);
    QWidget *buildCommitCard(QWidget *parent);
    QWidget *buildPreviewGrid(const QVariantList &rows, QWidget *parent);
    static QWidget *buildPreviewCard(const QVariantMap &row, QWidget *parent);
    static QWidget *buildSummaryPill(const QString &icon, const QString &text, QRgb colour, QWidget *parent);

    AppState &m_state;
    std::optional<QString> m_batchId;
    std::optional<QVariantMap> m_preview;
    QList<QVariantMap> m_rows;
    std::optional<QString> m_fileName;
    bool m_busy = false;

    RosterScreenParts::Page m_page;
    QVBoxLayout *m_sections = nullptr; // the file, commit and preview sections
    QWidget *m_commitCard = nullptr;   // built once, so the reference survives rebuilds
    QLineEdit *m_reference = nullptr;
};
