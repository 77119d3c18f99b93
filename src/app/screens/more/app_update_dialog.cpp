/*
 * Shows a release and runs its download from one modal dialog, whose widgets are built once in the
 * constructor and from then on changed by render() alone. startUpdate() resets the download state
 * and starts the runDownload() coroutine, which reports back through setProgress() and then
 * downloadFinished(); each of these stores its values and renders again. The coroutine holds the
 * dialog weakly, so the dialog may go while the download carries on. Whether the update is
 * critical decides the colours, the texts and whether the dialog may be dismissed.
 */
#include "screens/more/app_update_dialog.h"

#include "screens/more/more_components.h"
#include "services/update/app_update_service.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/kit/kit_layout.h"

#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace {

// Runs the download for a dialog that may close (or be deleted) before it finishes.
// A dismissed soft dialog leaves its download running: the installer still starts when it
// is done, and a failure then goes unreported.
QCoro::Task<> runDownload(QPointer<AppUpdateDialog> dialog, AppUpdateService *service, AppReleaseInfo release)
{
    // Stays empty when the download succeeds, which is how downloadFinished() tells success from
    // failure. Both handlers below turn an exception into text, so neither kind leaves the
    // coroutine.
    QString error;
    try {
        AppUpdateService::ProgressCallback onProgress = [dialog](double progress, qint64 received, qint64 total) {
            // The QPointer turns null once the dialog is deleted, and the visibility test covers
            // the time between closing and deletion. Progress that arrives in either state is
            // dropped.
            if (dialog && dialog->isVisible())
                dialog->setProgress(progress, received, total);
        };
        // The release is a by-value parameter and so lives in the coroutine frame, which keeps it
        // valid here even when the dialog it was copied from is gone.
        QCoro::Task<> download = service->downloadAndInstall(release, onProgress);
        co_await download;
    } catch (const UpdateError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (!dialog || !dialog->isVisible())
        co_return;
    dialog->downloadFinished(error);
}

// Takes the result by reference and runs while the base class is being initialised, before the
// constructor moves that result into m_result. It therefore cannot use isCritical(), which reads
// the member.
ResponsiveModalOptions updateDialogOptions(const UpdateCheckResult &result)
{
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 480;
    options.expandBody = false;
    options.isDismissible = result.status != UpdateCheckStatus::criticalUpdateRequired;
    return options;
}

} // namespace

AppUpdateDialog::AppUpdateDialog(UpdateCheckResult result, AppUpdateService &service, QWidget *parent)
    : ModalDialog(parent, updateDialogOptions(result)), m_result(std::move(result)), m_service(service)
{
    setObjectName(QStringLiteral("appUpdateDialog"));
    auto *layout = Kit::column(this, {24, 20, 24, 0}, 10);
    // Without a release the widget pointers stay null. render() tests m_main for this and
    // startUpdate() tests the release, so both do nothing on such a dialog.
    if (!m_result.release)
        return;
    const AppReleaseInfo &release = *m_result.release;

    // The dialog heads itself in the modal's look; it closes by "Later", a tap outside or
    // the back action, and a critical one not at all.
    auto *titleRow = Kit::row(nullptr, 12);
    const QColor accent = isCritical() ? MoreColors::red : MoreColors::green;
    titleRow->addWidget(ModalLook::titleIcon(isCritical() ? QStringLiteral("warning") : QStringLiteral("system_update"),
                                             accent, 40, this),
                        0, Qt::AlignTop);
    QLabel *title = ModalLook::title(isCritical() ? QStringLiteral("Critical Update Required") : release.title, this);
    title->setObjectName(QStringLiteral("updateTitle"));
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    layout->addWidget(moreWrappedText(QStringLiteral("v%1 (build %2)").arg(release.version).arg(release.buildNumber),
                                "updateVersion", AppTheme::sheet(QStringLiteral("color: %green700; font-weight: 700;")), this));
    auto *facts = new QHBoxLayout();
    facts->addWidget(moreWrappedText(QStringLiteral("Installed: v%1+%2").arg(m_result.currentVersion).arg(m_result.currentBuildNumber),
                               "updateInstalled", AppTheme::sheet(QStringLiteral("color: %slate500;")), this));
    // An empty size text means there is nothing to show, so the label is left out rather than
    // ending in a bare "Size: ".
    if (!release.formattedSize().isEmpty())
        facts->addWidget(moreWrappedText(QStringLiteral("Size: ") + release.formattedSize(), "updateSize",
                                   AppTheme::sheet(QStringLiteral("color: %slate500;")), this));
    facts->addStretch(1);
    layout->addLayout(facts);
    if (isCritical())
        layout->addWidget(moreWrappedText(QStringLiteral("This update includes critical data synchronization and regulatory "
                                                   "compliance changes. You must update before continuing."),
                                    "updateCriticalNotice",
                                    AppTheme::sheet(QStringLiteral("color: %red800; background: %red50; border-radius: 10px; padding: 10px;")),
                                    this));
    if (release.releaseNotes && !release.releaseNotes->isEmpty()) {
        layout->addWidget(moreWrappedText(QStringLiteral("What's New:"), "updateNotesTitle",
                                    AppTheme::sheet(QStringLiteral("font-weight: 700; color: %slate900;")), this));
        auto *scroll = Kit::scrollArea(this, QStringLiteral("updateNotes"));
        // Long notes scroll within 160 pixels, so they cannot push the progress bar and the
        // buttons out of view.
        scroll->setMaximumHeight(160);
        scroll->setWidget(moreWrappedText(*release.releaseNotes, "updateNotesText", AppTheme::sheet(QStringLiteral("color: %slate700;")), scroll));
        layout->addWidget(scroll);
    }
    // The progress and error widgets are created up front whatever the state, and the render()
    // call at the end hides those that do not apply yet.
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("updateProgress"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    layout->addWidget(m_bar);
    auto *progressRow = new QHBoxLayout();
    m_percent = moreWrappedText({}, "updatePercent", AppTheme::sheet(QStringLiteral("font-weight: 700; color: %green700;")), this);
    m_bytes = moreWrappedText({}, "updateBytes", AppTheme::sheet(QStringLiteral("color: %slate500;")), this);
    m_bytes->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progressRow->addWidget(m_percent);
    progressRow->addWidget(m_bytes, 1);
    layout->addLayout(progressRow);
    m_downloadingText = moreWrappedText(QStringLiteral("Downloading update package..."), "updateDownloadingText",
                                  AppTheme::sheet(QStringLiteral("color: %slate500;")), this);
    layout->addWidget(m_downloadingText);
    // A failure shows its text beside an error icon.
    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("updateErrorRow"));
    auto *errorRow = Kit::row(m_errorRow, {0, 0, 0, 0}, 8);
    QLabel *errorIcon = AppIcon::label(QStringLiteral("error"), 18, QColor(AppTheme::Palette::red600), m_errorRow);
    errorIcon->setObjectName(QStringLiteral("updateErrorIcon"));
    errorRow->addWidget(errorIcon, 0, Qt::AlignTop);
    m_errorLabel = moreWrappedText({}, "updateError", AppTheme::sheet(QStringLiteral("color: %red600; font-weight: 600;")), m_errorRow);
    errorRow->addWidget(m_errorLabel, 1);
    layout->addWidget(m_errorRow);

    m_later = new QPushButton(QStringLiteral("Later"), this);
    m_later->setObjectName(QStringLiteral("updateLaterButton"));
    m_later->setProperty("kvRole", "text");
    // "Later" takes the same route as any other dismissal, so the critical check in reject()
    // covers it too.
    connect(m_later, &QPushButton::clicked, this, &AppUpdateDialog::reject);
    m_main = new QPushButton(QStringLiteral("Update Now"), this);
    m_main->setObjectName(QStringLiteral("updateNowButton"));
    connect(m_main, &QPushButton::clicked, this, &AppUpdateDialog::startUpdate);
    // This layout sits inside the button itself, which centres the spinner where the text would
    // be. render() clears the text while the spinner shows, so the two never overlap.
    auto *busy = Kit::row(m_main, {0, 0, 0, 0});
    m_spinner = new BusySpinner(20, QColor::fromRgba(AppTheme::Color::primary), m_main);
    m_spinner->setObjectName(QStringLiteral("updateNowSpinner"));
    busy->addWidget(m_spinner, 0, Qt::AlignCenter);
    layout->addWidget(ModalLook::actionRow({m_later, m_main}, nullptr, this));
    render();
}

AppUpdateDialog::~AppUpdateDialog() = default;

// Derives every changing widget from the download fields and m_error, so callers set the fields
// first and then call this. It may be called any number of times.
void AppUpdateDialog::render()
{
    if (!m_main)
        return;
    m_bar->setVisible(m_downloading);
    // A range of 0 to 0 makes QProgressBar show its busy animation, used until the first progress
    // above zero. After that it has 1000 steps: a progress of 0.4257 sets the bar to 425 and the
    // percent label to 43%.
    m_bar->setRange(0, m_downloading && m_progress <= 0 ? 0 : 1000);
    m_bar->setValue(int(m_progress * 1000));
    m_percent->setVisible(m_downloading);
    m_percent->setText(QString::number(qRound(m_progress * 100)) + QStringLiteral("%"));
    // A total of zero or less gives no meaningful "x / y", so the byte counts stay hidden while
    // the percentage remains.
    m_bytes->setVisible(m_downloading && m_total > 0);
    m_bytes->setText(formatMegabytes(m_received) + QStringLiteral(" / ") + formatMegabytes(m_total));
    m_downloadingText->setVisible(m_downloading);
    m_errorRow->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error ? *m_error : QString());
    m_later->setVisible(!isCritical() && !m_downloading);
    m_main->setEnabled(!m_downloading);
    // While downloading the button holds only its spinner.
    m_spinner->setVisible(m_downloading);
    // While downloading the text is empty, after a failure it offers a retry, and otherwise it is
    // the plain "Update Now".
    m_main->setText(m_downloading ? QString() : m_error ? QStringLiteral("Retry Update") : QStringLiteral("Update Now"));
}

void AppUpdateDialog::startUpdate()
{
    // Refuses a second start while a download runs, so two installers are never fetched side by
    // side from one dialog.
    if (m_downloading || !m_result.release)
        return;
    // The state is reset and drawn before the coroutine is launched, because a QCoro task runs at
    // once up to its first suspension and may already report progress or a failure from within
    // that call. Resetting afterwards would wipe out such a report.
    m_downloading = true;
    m_error.reset();
    m_progress = 0;
    m_received = 0;
    m_total = 0;
    render();
    // The service is the context object here, not the dialog, and the continuation is empty
    // because runDownload() informs the dialog itself.
    QCoro::connect(runDownload(this, &m_service, *m_result.release), &m_service, [] {});
}

void AppUpdateDialog::setProgress(double progress, qint64 received, qint64 total)
{
    m_progress = progress;
    m_received = received;
    m_total = total;
    render();
}

void AppUpdateDialog::downloadFinished(const QString &error)
{
    if (error.isEmpty()) {
        // A critical dialog stays, still showing the download as running.
        if (!isCritical())
            accept();
        // On success m_downloading stays true, so the main button remains disabled and
        // startUpdate() refuses to run again.
        return;
    }
    // Clearing the flag brings back the buttons, and setting m_error below turns the main one into
    // a retry.
    m_downloading = false;
    QString text = error;
    // Removes the 11 characters of the prefix, so "Exception: Disk full" is shown as "Disk full".
    if (text.startsWith(QLatin1String("Exception: ")))
        text.remove(0, 11);
    m_error = text;
    render();
}

void AppUpdateDialog::reject()
{
    // Guards the common way out for all dismissals. accept() is not restricted, and
    // downloadFinished() avoids calling it for a critical update.
    if (isCritical())
        return;
    ModalDialog::reject();
}

void AppUpdateDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is marked as handled so that it neither reaches the base class nor travels on to a
    // parent widget. Other keys keep their usual effect.
    if (isCritical() && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    ModalDialog::keyPressEvent(event);
}

QCoro::Task<> AppUpdateDialog::show(QWidget *context, UpdateCheckResult result, AppUpdateService &service)
{
    // Without a parent or a release there is nothing to show, and the caller resumes at once. The
    // release is tested before the result is moved into the dialog below.
    if (!context || !result.release)
        co_return;
    auto *dialog = new AppUpdateDialog(std::move(result), service, context);
    dialog->open();
    // The dialog deletes itself once closed, and goes with its window.
    co_await ModalDialog::waitFor(dialog);
}
