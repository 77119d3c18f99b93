#pragma once

#include "services/update/app_release_info.h"

#include "widgets/modal_dialog.h"

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppUpdateService;
class QLabel;
class QProgressBar;
class QPushButton;

// The update dialog: the release, its notes, the download progress and the button that
// downloads, verifies and starts the installer. A critical update cannot be closed: it has
// no close button, and neither the barrier nor Escape closes it.
class AppUpdateDialog : public ModalDialog
{
    Q_OBJECT
public:
    AppUpdateDialog(UpdateCheckResult result, AppUpdateService &service, QWidget *parent);
    ~AppUpdateDialog() override;

    // Opens the dialog over `context` for a result that has a release and finishes when
    // it closes.
    static QCoro::Task<> show(QWidget *context, UpdateCheckResult result, AppUpdateService &service);

    bool isCritical() const { return m_result.status == UpdateCheckStatus::criticalUpdateRequired; }
    bool isDownloading() const { return m_downloading; }
    // Starts the download (the main button).
    void startUpdate();

    // Dismissal (outside tap, back, "Later"): refused for a critical update. A download
    // under way goes on and starts its installer when it is done.
    void reject() override;

    void setProgress(double progress, qint64 received, qint64 total);
    // The download's outcome: empty on success, else the error text.
    void downloadFinished(const QString &error);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();

    UpdateCheckResult m_result;
    AppUpdateService &m_service;
    bool m_downloading = false;
    double m_progress = 0;
    qint64 m_received = 0;
    qint64 m_total = 0;
    std::optional<QString> m_error;

    QProgressBar *m_bar = nullptr;
    QLabel *m_percent = nullptr;
    QLabel *m_bytes = nullptr;
    QLabel *m_downloadingText = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_later = nullptr;
    QPushButton *m_main = nullptr;
    QWidget *m_spinner = nullptr;
};
