#pragma once

#include "services/imports/plot_import_service.h"
#include "widgets/widget_forwards.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class AppState;
class QTabWidget;
class QTimer;
class ResponsiveModal;

// "Upload Plot Records": plot boundaries from a KML, GeoJSON, CSV, TXT or GPX file or from
// pasted coordinate pairs, previewed one card per candidate (map, area, points, name) and
// saved through AppState::addPlotsBatch with one tenure for all. Files are read off the UI
// thread under a progress bar (closing the sheet stops the read); a save reports "n of m"
// and a failed one keeps what was not saved on the cards.
class PlotImportModal : public QWidget
{
    Q_OBJECT
public:
    explicit PlotImportModal(AppState &state, QWidget *parent = nullptr);
    ~PlotImportModal() override;

    // Opens the sheet over `context`'s window: a bottom sheet with a grab handle (at most
    // 90 % of the window's height), a dialog on a wide window. It closes itself.
    static ResponsiveModal *open(QWidget *context, AppState &state);

    static QStringList tenureOptions();
    static QStringList fileExtensions();
    // The mean of the latitudes and of the longitudes; a fixed point for no points.
    static LatLng calculateCentroid(const QList<LatLng> &points);
    // "0.0", "1.5", "2.25": the shortest decimal form with at least one digit after the point.
    static QString areaText(double hectares);

    const QList<ParsedPlotData> &parsedPlots() const { return m_parsedPlots; }
    bool isProcessing() const { return m_processing; }

    QCoro::Task<> pickAndParseFile();
    void parsePastedText();
    QCoro::Task<> saveImportedPlots();

private:
    // Closes the sheet (or leaves the page it stands on as one).
    void leave();
    void setProcessing(bool processing);
    void setParsedPlots(QList<ParsedPlotData> plots);
    void rebuildPreview();
    QWidget *buildCard(int index, const ParsedPlotData &plot);
    void updateFooter();
    int importableCount() const;
    void showSourceName();

    AppState &m_state;
    QList<ParsedPlotData> m_parsedPlots;
    QList<QPointer<QLineEdit>> m_nameFields;
    std::optional<QString> m_sourceName;
    QString m_selectedTenure;
    bool m_processing = false;

    QTabWidget *m_tabs = nullptr;
    QPushButton *m_pickArea = nullptr;
    QLabel *m_pickIcon = nullptr;
    QLabel *m_pickText = nullptr;
    QPlainTextEdit *m_paste = nullptr;
    QPushButton *m_parseButton = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QTimer *m_progressPoll = nullptr;
    std::shared_ptr<PlotImportProgress> m_progress;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_preview = nullptr;
    QVBoxLayout *m_cards = nullptr;
    QLabel *m_countLabel = nullptr;
    QComboBox *m_tenure = nullptr;
    QPushButton *m_submit = nullptr;
    QWidget *m_submitSpinner = nullptr; // beside "Processing..."
};
