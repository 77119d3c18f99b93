/*
 * Shows a processor application's compliance documents and lets the user upload a file for each
 * document type. The load object fetches the rows; its started and finished signals both lead to
 * rebuild(), which replaces the whole content with a busy, an error or a list face. The list has a
 * progress card and one tile per document type, and a tile's button starts upload(). The upload
 * marks its type in m_uploading, sends the picked file and, on success, loads the rows again.
 * Everything drawn follows from the load's status, its rows and m_uploading, so a change to any of
 * them needs a rebuild() to be seen.
 */
#include "screens/processing/compliance_documents.h"

#include "l10n/user_error_text.h"
#include "platform/files/file_picker.h"
#include "screens/processing/processor_desk_widgets.h"
#include "services/app_state.h"
#include "services/dispatch/dispatch_error_text.h"
#include "services/processing/processing_figures.h"
#include "services/processing/processing_log.h"
#include "services/processing/processor_desk_rules.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/app_error_state_view.h"
#include "widgets/app_icon.h"
#include "widgets/app_snack_bar.h"
#include "widgets/busy_indicator.h"
#include "widgets/kit/kit.h"
#include "widgets/processing/processing_screen_loads.h"

#include <QtCore/QFileInfo>
#include <QtCore/QScopeGuard>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>

namespace {

namespace Rules = ProcessorDeskRules;
using ProcessorDesk::label;

// How one review state looks on a tile: the badge's text, the colour shared by badge text and
// icon, the badge's fill and the icon's name.
struct DocumentsTone {
    QString badge;
    QColor colour;
    QColor fill;
    QString icon;
};

// Three states are known by name; any other value, not just a missing document, falls through to
// the NOT UPLOADED look.
DocumentsTone documentsToneOf(const QString &state)
{
    if (state == QLatin1String("verified"))
        return {QStringLiteral("VERIFIED"), QColor(AppTheme::Palette::green700), QColor(AppTheme::Palette::green100), QStringLiteral("check_circle")};
    if (state == QLatin1String("pending"))
        return {QStringLiteral("PENDING REVIEW"), QColor(AppTheme::Palette::amber700), QColor(AppTheme::Palette::amber100),
                QStringLiteral("hourglass")};
    if (state == QLatin1String("rejected"))
        return {QStringLiteral("REJECTED"), QColor(AppTheme::Palette::red700), QColor(AppTheme::Palette::red100), QStringLiteral("cancel")};
    return {QStringLiteral("NOT UPLOADED"), QColor(AppTheme::Palette::slate500), QColor(AppTheme::Palette::slate100),
            QStringLiteral("cloud_upload")};
}

QLabel *documentsSection(const QString &text, QWidget *parent)
{
    return label(text, "documentsSection", 11, 800, AppTheme::Css::slate500, parent);
}

} // namespace

ComplianceDocuments::ComplianceDocuments(AppState &state, QString processorApplicationId, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_applicationId(std::move(processorApplicationId))
    , m_load(new ComplianceDocumentsLoad(this))
{
    setObjectName(QStringLiteral("ComplianceDocuments"));
    m_column = Kit::column(this, {0, 0, 0, 0}, 0);
    // Both signals are connected before the first reload() at the end of the constructor, so a
    // load that signals at once is not missed.
    connect(m_load, &ProcessingLoadBase::started, this, [this] { rebuild(); });
    connect(m_load, &ProcessingLoadBase::finished, this, [this] {
        // The page is rebuilt before the signal goes out, so whoever listens to loadFinished finds
        // the new content already in place.
        rebuild();
        Q_EMIT loadFinished();
    });
    reload();
}

ComplianceDocuments::~ComplianceDocuments() = default;

// Used for the first load, for Retry and after a successful upload. It changes no widgets itself;
// the load's signals do that through rebuild().
void ComplianceDocuments::reload()
{
    m_load->reload(m_state, m_applicationId);
}

void ComplianceDocuments::rebuild()
{
    if (m_content) {
        // Hidden at once, so it takes no room in the column beside its successor, but deleted
        // later: rebuild() can run from a click on a button inside this very content, such as
        // Retry, and that button must outlive its own signal.
        m_content->hide();
        m_content->deleteLater();
    }
    auto *content = new QWidget(this);
    content->setObjectName(QStringLiteral("documentsContent"));
    auto *column = Kit::column(content, {0, 0, 0, 0}, 12);
    m_column->addWidget(content);
    m_content = content;
    // Built while the list is shown: the new face shows once it is complete.
    const auto shown = qScopeGuard([content] { content->show(); });

    // A load that has not started yet counts as busy too, so the page does not show an empty list
    // or an error before the first result. The fixed height with a stretch on both sides keeps the
    // indicator in the middle.
    if (m_load->isRunning() || m_load->status() == ProcessingLoadBase::Status::unset) {
        content->setFixedHeight(200);
        column->addStretch(1);
        column->addWidget(new BusyIndicator(32, content), 0, Qt::AlignHCenter);
        column->addStretch(1);
        return;
    }
    // The error face replaces the list completely. Retry goes through reload(), whose started
    // signal brings the busy face back.
    if (m_load->status() == ProcessingLoadBase::Status::failed) {
        column->addWidget(AppErrorStateView::forLoad(QStringLiteral("Could not load the compliance documents."),
                                                     m_load->error(), [this] { reload(); }, content,
                                                     QStringLiteral("Retry")));
        return;
    }
    const QList<QVariantMap> &rows = m_load->value();
    auto *heading = Kit::row(nullptr, 12);
    heading->addWidget(Kit::iconBadge(QStringLiteral("cloud_upload"), QColor(AppTheme::Palette::teal700), QColor(AppTheme::Palette::teal100),
                                      40, content),
                       0, Qt::AlignTop);
    auto *titles = Kit::column(nullptr, 2);
    titles->addWidget(label(QStringLiteral("Compliance & Statutory Documents"), "documentsTitle", 16, 700, AppTheme::Css::slate900,
                            content));
    QLabel *subtitle = label(QStringLiteral("Upload required licences and regulatory certificates for administrative "
                                            "verification."),
                             "documentsSubtitle", 12, 400, AppTheme::Css::slate500, content);
    subtitle->setWordWrap(true);
    titles->addWidget(subtitle);
    heading->addLayout(titles, 1);
    column->addLayout(heading);
    column->addWidget(buildProgressCard(rows, content));
    column->addWidget(documentsSection(QStringLiteral("REQUIRED DOCUMENTS"), content));
    // The tiles follow the lists of types and not the rows, so a type without a document still
    // gets its tile and upload button, and the order stays the same whatever the load returns.
    for (const Rules::DocumentType &type : Rules::requiredDocumentTypes())
        column->addWidget(buildDocTile(QLatin1String(type.code), QString::fromUtf8(type.label), rows, content));
    column->addWidget(documentsSection(QStringLiteral("ADDITIONAL COMPLIANCE"), content));
    for (const Rules::DocumentType &type : Rules::additionalDocumentTypes())
        column->addWidget(buildDocTile(QLatin1String(type.code), QString::fromUtf8(type.label), rows, content));
}

// Counts against the list of required types, so the additional documents do not raise the total.
// If five types were required and three were on file, the card would read "3 / 5 Required" and the
// bar would be three fifths full.
QWidget *ComplianceDocuments::buildProgressCard(const QList<QVariantMap> &rows, QWidget *parent)
{
    const int onFile = Rules::requiredDocumentsOnFile(rows);
    const int required = int(Rules::requiredDocumentTypes().size());
    // Switches three things together: the colour of the count, the colour of the bar and the
    // sentence below it.
    const bool complete = onFile == required;
    QFrame *card = ProcessorDesk::card("documentsProgress", parent);
    auto *column = Kit::column(card, {16, 14, 16, 14}, 8);
    auto *top = new QHBoxLayout();
    top->addWidget(label(QStringLiteral("Upload Progress"), "documentsProgressTitle", 14, 700, AppTheme::Css::slate900, card));
    top->addStretch(1);
    top->addWidget(label(QString::number(onFile) + QStringLiteral(" / ") + QString::number(required)
                             + QStringLiteral(" Required"),
                         "documentsProgressCount", 13, 700, complete ? AppTheme::Css::green700 : AppTheme::Css::slate900, card));
    column->addLayout(top);
    auto *bar = new QProgressBar(card);
    bar->setObjectName(QStringLiteral("documentsProgressBar"));
    bar->setRange(0, required);
    bar->setValue(onFile);
    bar->setTextVisible(false);
    bar->setFixedHeight(8);
    // The theme colours are put in first and the %1 is left for arg(), which then sets the chunk's
    // colour: accent when complete, teal until then.
    bar->setStyleSheet(AppTheme::sheet(QStringLiteral("QProgressBar { background: %slate200; border: none; border-radius: 4px; }"
                                      " QProgressBar::chunk { background: %1; border-radius: 4px; }"))
                           .arg(complete ? AppTheme::cssColor(AppTheme::Color::accent) : AppTheme::sheet(QStringLiteral("%teal700"))));
    column->addWidget(bar);
    QLabel *note = label(complete ? QStringLiteral("All required documents uploaded! Central reviews take 1-2 business "
                                                   "days.")
                                  : QStringLiteral("Please upload all required files to complete registration."),
                         "documentsProgressNote", 12, 400, AppTheme::Css::slate600, card);
    note->setWordWrap(true);
    column->addWidget(note);
    return card;
}

// Finds the type's document among the rows and derives the state, and from it the tone, even when
// there is none. The file name and the rejection note are read only from a document that exists.
QWidget *ComplianceDocuments::buildDocTile(const QString &code, const QString &title, const QList<QVariantMap> &rows,
                                           QWidget *parent)
{
    const std::optional<QVariantMap> doc = Rules::documentOfType(rows, code);
    const QString state = Rules::reviewState(doc);
    const DocumentsTone tone = documentsToneOf(state);
    QFrame *tile = ProcessorDesk::card("documentTile", parent);
    // All tiles share one object name, so this property is what tells them apart.
    tile->setProperty("documentType", code);
    auto *outer = Kit::column(tile, {14, 12, 14, 12}, 8);
    auto *row = Kit::row(nullptr, 12);
    row->addWidget(AppIcon::label(tone.icon, 24, tone.colour, tile), 0, Qt::AlignTop);
    auto *texts = Kit::column(nullptr, 4);
    QLabel *name = label(title, "documentTileTitle", 14, 600, AppTheme::Css::slate900, tile);
    name->setWordWrap(true);
    texts->addWidget(name);
    QLabel *badge = Kit::chip(tone.badge, tone.colour, tone.fill, tile);
    badge->setObjectName(QStringLiteral("documentTileBadge"));
    texts->addWidget(badge, 0, Qt::AlignLeft);
    if (doc) {
        const QString shown = Rules::shownFileName(ProcessingFigures::text(doc->value(QStringLiteral("storage_path"))), code);
        // Created empty because the label's own font metrics are needed to shorten the text.
        QLabel *file = label(QString(), "documentTileFile", 12, 400, AppTheme::Css::slate600, tile);
        file->setToolTip(shown);
        // A name wider than 360 px loses its end to an ellipsis. The tooltip and the fileName
        // property keep it in full.
        file->setText(file->fontMetrics().elidedText(shown, Qt::ElideRight, 360));
        file->setProperty("fileName", shown);
        texts->addWidget(file);
    }
    row->addLayout(texts, 1);
    // While a type is uploading, the indicator stands in place of its button, so the tile offers
    // no second upload. Other types keep their buttons, and several can upload side by side.
    if (m_uploading.contains(code)) {
        auto *busy = new BusyIndicator(22, tile);
        busy->setObjectName(QStringLiteral("documentTileUploading"));
        row->addWidget(busy, 0, Qt::AlignVCenter);
    } else {
        auto *button = new QPushButton(Rules::uploadCaption(doc), tile);
        button->setObjectName(QStringLiteral("documentTileUpload"));
        button->setCursor(Qt::PointingHandCursor);
        // The second test also catches states that documentsToneOf() does not know: they carry the
        // NOT UPLOADED badge and so get the green button instead of the tone's slate. The other
        // states use the colour of their badge.
        const QColor colour = state == QLatin1String("not_uploaded") || tone.badge == QLatin1String("NOT UPLOADED")
                                  ? QColor(AppTheme::Palette::green700)
                                  : tone.colour;
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: white; border: 1px solid %1;"
                                             " border-radius: 10px; padding: 0 14px; font-weight: 600; }")
                                  .arg(colour.name()));
        // The returned task is not kept. The coroutine runs on by itself, which is why upload()
        // has to check whether this widget still exists.
        connect(button, &QPushButton::clicked, this, [this, code] { upload(code); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    outer->addLayout(row);
    // Trimmed, so a note of blanks counts as none. The box below needs both a rejected state and a
    // note; a note on a pending or verified document is not shown.
    const QString note = doc ? ProcessingFigures::text(doc->value(QStringLiteral("review_note"))).trimmed() : QString();
    if (state == QLatin1String("rejected") && !note.isEmpty()) {
        QLabel *reason = label(QStringLiteral("Rejection Reason: ") + note, "documentTileRejection", 12, 500, AppTheme::Css::red800,
                               tile);
        reason->setWordWrap(true);
        reason->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %red800; background: %red50; border: 1px solid %red200;"
                                             " border-radius: 8px; padding: 8px 10px; }")));
        outer->addWidget(reason);
    }
    return tile;
}

// Takes the code by value because the coroutine outlives the click: rebuild() deletes the button
// along with the handler holding the original, and a reference would then dangle.
QCoro::Task<> ComplianceDocuments::upload(QString code)
{
    // The user can leave the page while the picker or the upload is pending. This pointer turns
    // null when the widget is destroyed and is checked after each wait, before any member is
    // touched.
    QPointer<ComplianceDocuments> self(this);
    AppState &state = m_state;
    // A copy in the coroutine's frame, so the id stays valid during the upload even if the widget
    // is destroyed meanwhile.
    const QString applicationId = m_applicationId;
    // Returns without uploadFinished; the upload already running for this type sends its own.
    if (m_uploading.contains(code))
        co_return;
    const std::optional<QString> picked =
        co_await FilePicker::current().pickFile(QStringLiteral("Select a compliance document"), QStringList());
    if (!self)
        co_return;
    // The type is tested again because it is not marked while the picker is open, so another call
    // for the same type may have got ahead. A cancelled or empty choice ends here too, and
    // uploadFinished is still sent though nothing was uploaded.
    if (!picked || picked->isEmpty() || m_uploading.contains(code)) {
        Q_EMIT uploadFinished(code);
        co_return;
    }
    // Marked before the rebuild, which is what makes the tile draw the indicator instead of the
    // button.
    m_uploading.insert(code);
    rebuild();
    // The failure comes back as a value, null on success, so the steps that clear the mark below
    // run in both cases.
    std::exception_ptr failure = co_await Awaited::failureOf(
        state.uploadProcessorComplianceDocument(applicationId, code, *picked));
    // Logged ahead of the widget check, so a failed upload is recorded even when the page has been
    // closed.
    if (failure)
        ProcessingLog::warn(QStringLiteral("[ComplianceDocuments] Upload document failed: ")
                            + DispatchErrorText::full(failure));
    if (!self)
        co_return;
    // After a failure the rows are left as they are and just a message is shown. After a success
    // they are loaded again, which gives the tile its new file and state.
    if (failure)
        AppSnackBar::showToned(this, UserErrorText::actionMessage(failure, QStringLiteral("Processing")),
                               AppSnackBar::Tone::error);
    else
        reload();
    // Without this the tile would keep its indicator and refuse further uploads of the type. The
    // rebuild then draws whatever the load's status calls for: the list, or the busy face if the
    // reload is still running.
    m_uploading.remove(code);
    rebuild();
    // Sent after success and failure alike. The reload is not awaited, so a listener that needs
    // the new rows should wait for loadFinished.
    Q_EMIT uploadFinished(code);
}
