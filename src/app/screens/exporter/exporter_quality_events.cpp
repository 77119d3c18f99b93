/*
 * Records and lists warehouse quality events for one subject, which carries consignment, inventory
 * lot and staging lot ids. Each of the two show functions fills a request, turns it into a body
 * builder and waits on a responsive modal that holds the form or the history. The form closes its
 * modal with true after a successful save, and that value travels back to the caller as the
 * result. Both widgets wait on AppState in coroutines and may be deleted meanwhile, so they check
 * a QPointer to themselves before touching a member again.
 */
#include "screens/exporter/exporter_quality_events.h"

#include "services/app_state.h"
#include "services/exporter/exporter_errors.h"
#include "services/exporter/exporter_lot_display.h"
#include "services/exporter/exporter_values.h"
#include "services/exporter/quality_event_types.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "utils/awaited.h"
#include "widgets/exporter/exporter_notice.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/modal_parts.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace {

namespace EventTypes = WarehouseQualityEventType;

// Shared by the modal's own header on desktop and the form's header elsewhere, so both show the
// same words.
const QString kQualityEventTitle = QStringLiteral("Record warehouse QC event");
const QString kQualityEventSubtitle = QStringLiteral("Append-only log for sampling, liquoring, PSI, and packaging steps.");

// The colours of an event's tone: its text and icon, and the fill behind them.
struct QualityToneLook {
    // Turned into colours with QColor::fromRgba(), which keeps the alpha byte that the plain
    // QColor(QRgb) constructor ignores.
    QRgb colour;
    QRgb fill;
};

// Neutral leaves the switch for the slate pair at the end. With no default case, a compiler can
// warn when a new tone is added but not handled here.
QualityToneLook qualityToneLook(EventTypes::Tone tone)
{
    switch (tone) {
    case EventTypes::Tone::positive: return {AppTheme::Palette::green700, AppTheme::Palette::green100};
    case EventTypes::Tone::alert: return {AppTheme::Palette::red700, AppTheme::Palette::red100};
    case EventTypes::Tone::neutral: break;
    }
    return {AppTheme::Palette::slate600, AppTheme::Palette::slate100};
}

} // namespace

// What a modal body needs to build the quality form or history. Named types (not in an
// anonymous namespace, no lambdas) are what the coroutine frames below hold.
struct ExporterQualitySheetRequest
{
    // Must be set before the builder runs, as the builders dereference it without a check. The
    // state has to outlive the modal.
    AppState *state = nullptr;
    QualityEventSubject subject;
    // The event type to preselect. Without one, the form passes an empty string to startingType(),
    // which picks the type to begin with.
    std::optional<QString> suggested;
    // True where the modal gets no title of its own, so that the form draws the heading itself.
    bool showHeader = false;
};

struct ExporterQualityHistoryRequest
{
    AppState *state = nullptr;
    QualityEventSubject subject;
};

// The returned function holds its own copy of the request, so it does not depend on the caller's
// local variable when the modal calls it.
static ResponsiveModal::BodyBuilder exporterQualitySheetBuilder(const ExporterQualitySheetRequest &request)
{
    return [request](ResponsiveModal *modal) -> QWidget * {
        return new ExporterQualityEventSheet(*request.state, request.subject, request.suggested, request.showHeader, modal);
    };
}

// The modal argument goes unused because the history has no result to close the modal with.
static ResponsiveModal::BodyBuilder exporterQualityHistoryBuilder(const ExporterQualityHistoryRequest &request)
{
    return [request](ResponsiveModal *) -> QWidget * { return new ExporterQualityHistoryBody(*request.state, request.subject); };
}

// ---- Form ----

ExporterQualityEventSheet::ExporterQualityEventSheet(AppState &state, QualityEventSubject subject,
                                                     std::optional<QString> suggestedEventType, bool showHeader,
                                                     ResponsiveModal *modal, QWidget *parent)
    : QWidget(parent), m_state(state), m_subject(std::move(subject)), m_modal(modal),
      m_eventType(EventTypes::startingType(suggestedEventType.value_or(QString())))
{
    setObjectName(QStringLiteral("exporterQualityEventSheet"));
    auto *column = Kit::column(this, {20, showHeader ? 4 : 8, 20, 20}, 12);
    if (showHeader) {
        QLabel *title = Kit::text(kQualityEventTitle, {18, 700}, this, Kit::TextLook::body);
        title->setObjectName(QStringLiteral("qualitySheetTitle"));
        column->addWidget(title);
        column->addWidget(Kit::text(kQualityEventSubtitle, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)},
                                    this, Kit::TextLook::body));
    }
    column->addWidget(Kit::text(QStringLiteral("Event type"), {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)},
                                this, Kit::TextLook::body));
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("qualityEventType"));
    // The label is for display only; the value kept as item data is what gets sent.
    for (const EventTypes::Entry &entry : EventTypes::all())
        m_type->addItem(entry.label, entry.value);
    // Set before the signal is connected, as m_eventType already holds this value. startingType()
    // has to return a value listed in all(): for another one findData() gives -1 and the box would
    // show no choice.
    m_type->setCurrentIndex(m_type->findData(m_eventType));
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_eventType = m_type->itemData(index).toString();
    });
    column->addWidget(m_type);
    column->addWidget(Kit::text(QStringLiteral("Notes (optional)"),
                                {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, this, Kit::TextLook::body));
    m_notes = new QPlainTextEdit(this);
    m_notes->setObjectName(QStringLiteral("qualityEventNotes"));
    // Tab moves on to the next control instead of typing a tab character into the notes.
    m_notes->setTabChangesFocus(true);
    // Room for three lines plus 26 pixels: a line spacing of 18 gives 18 * 3 + 26 = 80.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 3 + 26);
    column->addWidget(m_notes);
    m_save = Kit::primaryButton(QStringLiteral("Save event"), this);
    m_save->setObjectName(QStringLiteral("qualityEventSave"));
    // While the event is sent the button shows a small spinner in place of its label.
    auto *inside = Kit::row(m_save, {0, 0, 0, 0});
    m_saveSpinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 18, m_save, Qt::white);
    m_saveSpinner->setObjectName(QStringLiteral("qualityEventSaveSpinner"));
    m_saveSpinner->hide();
    inside->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and runs on to its
    // end without its task object.
    connect(m_save, &QPushButton::clicked, this, [this] { submit(); });
    column->addWidget(m_save);
    refresh();
}

// Derives the look of the controls from m_saving alone, so each change of that flag needs a call
// here. The notes field is left out, as submit() has copied its text before it waits.
void ExporterQualityEventSheet::refresh()
{
    m_type->setEnabled(!m_saving);
    m_save->setEnabled(!m_saving);
    // The label is emptied because the spinner sits in the middle of the same button.
    m_save->setText(m_saving ? QString() : QStringLiteral("Save event"));
    m_saveSpinner->setVisible(m_saving);
}

// Sends the event once and closes the modal on success. On failure the form stays open with its
// type and notes, ready for another try.
QCoro::Task<> ExporterQualityEventSheet::submit()
{
    QPointer<ExporterQualityEventSheet> self(this);
    AppState *state = &m_state;
    if (m_saving)
        co_return;
    // Raised before the wait, so a second click during the send returns at the check above.
    m_saving = true;
    refresh();
    // Notes made only of white space are sent as no notes at all, not as an empty string.
    const QString trimmed = m_notes->toPlainText().trimmed();
    std::optional<QString> notes;
    if (!trimmed.isEmpty())
        notes = trimmed;
    // The frame keeps its own copies, since the form and its members may be gone while the call
    // runs. The event type is needed again for the notice afterwards.
    const QualityEventSubject subject = m_subject;
    const QString eventType = m_eventType;
    // A failure comes back as an exception pointer, null on success, so no exception has to be
    // caught here.
    std::exception_ptr failure = co_await Awaited::failureOf(state->recordExporterQualityEvent(subject.consignmentId,
        eventType, subject.inventoryLotId, notes, subject.stagingLotId));
    if (!self)
        co_return;
    if (failure) {
        // The whole text, "Bad state: " included.
        exporterNotice(self, ExporterErrors::fullText(failure), Kit::Tone::error);
        self->m_saving = false;
        self->refresh();
        co_return;
    }
    // Shown before the modal is closed, because the form that leads to the window may not survive
    // closeWith().
    exporterNotice(self->window(), QStringLiteral("QC recorded: ") + EventTypes::labelOf(eventType),
                   Kit::Tone::neutral);
    if (self->m_modal)
        self->m_modal->closeWith(true);
}

// ---- History ----

QString QualityEventCard::iconForType(const QString &eventType)
{
    return EventTypes::iconOf(eventType);
}

QString QualityEventCard::timeText(const QVariant &recordedAt)
{
    // A missing or unreadable time shows as a dash, so the card still appears.
    const std::optional<QDateTime> parsed = ExporterLotDisplay::parseDateTime(recordedAt);
    if (!parsed)
        return QStringLiteral("\u2014");
    // The locale is fixed, so month names stay English on any system, while the hour follows the
    // local time zone. For example, 14:07 UTC on 5 March 2024 reads "5 Mar 2024 · 19:37" at
    // UTC+5:30.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(parsed->toLocalTime(), QStringLiteral("d MMM yyyy \u00B7 HH:mm"));
}

// The card does not compare times: the caller decides which event is the latest. Operator, notes
// and attachment lines appear only when the event has a value for them.
QualityEventCard::QualityEventCard(const QVariantMap &event, bool latest, QWidget *parent) : QFrame(parent)
{
    const QString type = ExporterValues::plainText(event.value(QStringLiteral("event_type")));
    const EventTypes::Tone tone = EventTypes::toneOf(type);
    const QualityToneLook look = qualityToneLook(tone);
    const QColor colour = QColor::fromRgba(look.colour);
    const QColor fill = QColor::fromRgba(look.fill);
    setObjectName(QStringLiteral("qualityEventCard"));
    setProperty("latest", latest);
    setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the card's object name, so the border and radius do not spread to the
    // labels inside. sheet() deals with the named colours and leaves %1 for arg(), which puts in
    // the tone's colour.
    setStyleSheet(
        latest ? AppTheme::sheet(QStringLiteral("QFrame#qualityEventCard { background: %white; border: 2px solid %1;"
                                                " border-radius: 14px; }"))
                     .arg(colour.name(QColor::HexArgb))
               : AppTheme::sheet(
                     QStringLiteral("QFrame#qualityEventCard { background: %white; border: 1px solid %slate200;"
                                    " border-radius: 14px; }")));
    if (latest)
        AppTheme::applyShadow(this, AppTheme::softShadow());
    auto *row = Kit::row(this, {12, 12, 12, 12}, 12);
    auto *tile = new QLabel(this);
    tile->setObjectName(QStringLiteral("qualityEventIcon"));
    tile->setProperty("icon", iconForType(type));
    tile->setFixedSize(40, 40);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(ShellIcon::pixmap(iconForType(type), 20, colour));
    tile->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 12px;").arg(fill.name(QColor::HexArgb)));
    row->addWidget(tile, 0, Qt::AlignTop);
    auto *lines = Kit::column(nullptr, 3);
    auto *top = new QHBoxLayout;
    QLabel *label = Kit::text(EventTypes::labelOf(type), {14, 700}, this, Kit::TextLook::body);
    label->setObjectName(QStringLiteral("qualityEventLabel"));
    top->addWidget(label, 1);
    if (latest) {
        QLabel *badge = Kit::pill(QStringLiteral("Latest"), colour, fill, this, 10);
        badge->setObjectName(QStringLiteral("qualityEventLatest"));
        top->addWidget(badge, 0, Qt::AlignTop);
    }
    lines->addLayout(top);
    QLabel *time = Kit::text(timeText(event.value(QStringLiteral("recorded_at"))),
                             {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body);
    time->setObjectName(QStringLiteral("qualityEventTime"));
    lines->addWidget(time);
    const QString phone = ExporterValues::plainText(event.value(QStringLiteral("recorded_by_phone")));
    if (!phone.isEmpty())
        lines->addWidget(Kit::text(QStringLiteral("Operator \u00B7 ") + phone,
                                   {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, this,
                                   Kit::TextLook::body));
    const QString notes = ExporterValues::plainText(event.value(QStringLiteral("notes")));
    if (!notes.isEmpty()) {
        QLabel *text = Kit::text(notes, {13, 400}, this, Kit::TextLook::body);
        text->setObjectName(QStringLiteral("qualityEventNotesText"));
        lines->addWidget(text);
    }
    // Only the presence of the hash matters here; its value is not shown.
    if (!ExporterValues::plainText(event.value(QStringLiteral("attachment_sha256"))).isEmpty()) {
        auto *attachment = Kit::row(nullptr, 4);
        attachment->addWidget(
            Kit::iconLabel(QStringLiteral("attachment"), 14, QColor::fromRgba(AppTheme::Palette::slate600), this));
        QLabel *mark = Kit::text(QStringLiteral("Attachment on file"),
                                 {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, this, Kit::TextLook::body);
        mark->setObjectName(QStringLiteral("qualityEventAttachment"));
        attachment->addWidget(mark, 1);
        lines->addLayout(attachment);
    }
    row->addLayout(lines, 1);
}

// refresh() runs up to its first wait inside this constructor, so the spinner is in place before
// the widget is first shown.
ExporterQualityHistoryBody::ExporterQualityHistoryBody(AppState &state, QualityEventSubject subject, QWidget *parent)
    : QWidget(parent), m_state(state), m_subject(std::move(subject))
{
    setObjectName(QStringLiteral("exporterQualityHistory"));
    m_layout = Kit::column(this, {20, 4, 20, 20});
    refresh();
}

QCoro::Task<> ExporterQualityHistoryBody::refresh()
{
    QPointer<ExporterQualityHistoryBody> self(this);
    AppState *state = &m_state;
    // Each refresh takes a new number and gives up after its wait if a later one has started. If
    // refresh 1 answers after refresh 2 began, it finds 2 in m_generation and leaves the events,
    // the error and the spinner alone.
    const int generation = ++m_generation;
    m_loading = true;
    m_error.clear();
    render();
    // Copied into the frame because the ids must stay valid through the wait, even if the widget
    // is deleted.
    const QualityEventSubject subject = m_subject;
    QList<QVariantMap> events;
    std::exception_ptr failure = co_await Awaited::failureOf(
        state->loadExporterQualityEvents(subject.consignmentId, subject.inventoryLotId, subject.stagingLotId), events);
    if (!self || self->m_generation != generation)
        co_return;
    self->m_loading = false;
    // A failure leaves the earlier events in m_events, but render() checks the error first and so
    // shows that instead.
    if (failure)
        self->m_error = ExporterErrors::fullText(failure);
    else
        self->m_events = events;
    // Rendered before the signal, so that a listener finds the new content in place.
    self->render();
    Q_EMIT self->loaded();
}

// Rebuilds the whole content from the members and keeps no widget from the last time. Loading is
// checked first, then an error, then an empty list, and each of these returns early; only what is
// left draws the cards.
void ExporterQualityHistoryBody::render()
{
    // The call may come from a click on a button inside the old content, so deleting it at once
    // would destroy the sender during its own signal. It is taken out of the layout and hidden
    // now, and deleted from the event loop.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = new QWidget(this);
    auto *column = Kit::column(m_content, {0, 0, 0, 0}, 10);
    m_layout->addWidget(m_content);
    QPointer<ExporterQualityHistoryBody> self(this);
    // A caption gives a labelled button, an empty one an icon with a tooltip. The lambda reads
    // m_content when called, so it must be used after the new content exists; the click connection
    // ends with that content.
    auto refreshButton = [this, self](const QString &caption, const QString &name) {
        QPushButton *button = caption.isEmpty() ? nullptr : Kit::secondaryButton(caption, m_content);
        QAbstractButton *shown = button;
        if (!button) {
            auto *tool = new QToolButton(m_content);
            tool->setIcon(
                ShellIcon::icon(QStringLiteral("refresh"), 18, QColor::fromRgba(AppTheme::Palette::slate600)));
            tool->setToolTip(QStringLiteral("Refresh"));
            tool->setAutoRaise(true);
            shown = tool;
        }
        shown->setObjectName(name);
        QObject::connect(shown, &QAbstractButton::clicked, m_content, [self] {
            if (self)
                self->refresh();
        });
        return shown;
    };
    if (m_loading) {
        column->addSpacing(24);
        column->addWidget(new Kit::Spinner(QStringLiteral("exporterSpinner"), 28, m_content), 0, Qt::AlignHCenter);
        column->addSpacing(24);
        return;
    }
    if (!m_error.isEmpty()) {
        QLabel *error =
            Kit::text(m_error, {13, 400, QColor::fromRgba(AppTheme::Palette::red700)}, m_content, Kit::TextLook::body);
        error->setObjectName(QStringLiteral("qualityHistoryError"));
        error->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %red700; background: %red50; border: 1px solid %red200;"
                                            " border-radius: 12px; padding: 10px 12px;")));
        column->addWidget(error);
        column->addWidget(refreshButton(QStringLiteral("Try again"), QStringLiteral("qualityHistoryRetry")), 0, Qt::AlignRight);
        return;
    }
    if (m_events.isEmpty()) {
        column->addWidget(Kit::emptyState(QStringLiteral("checklist"), QStringLiteral("No quality checks yet"),
                                          QStringLiteral("Use Record QC on this lot to log sampling, liquoring, PSI, "
                                                         "or packaging steps."),
                                          m_content, QStringLiteral("exporterEmptyState")));
        column->addWidget(refreshButton(QString(), QStringLiteral("qualityHistoryRefresh")), 0, Qt::AlignRight);
        return;
    }
    auto *header = new QHBoxLayout;
    const qsizetype count = m_events.size();
    QLabel *countLabel =
        Kit::text(count == 1 ? QStringLiteral("1 event") : QString::number(count) + QStringLiteral(" events"),
                  {14, 700}, m_content, Kit::TextLook::body);
    countLabel->setObjectName(QStringLiteral("qualityHistoryCount"));
    header->addWidget(countLabel, 1);
    header->addWidget(refreshButton(QString(), QStringLiteral("qualityHistoryRefresh")));
    column->addLayout(header);
    // Has no parent at first; setWidget() below hands it to the scroll area, which then owns it.
    auto *cards = new QWidget;
    auto *cardColumn = Kit::column(cards, {0, 0, 0, 0}, 10);
    // The first event gets the "Latest" badge by its position. Nothing is sorted here, so the
    // events have to arrive newest first.
    for (qsizetype i = 0; i < m_events.size(); ++i)
        cardColumn->addWidget(new QualityEventCard(m_events.at(i), i == 0, cards));
    // At most 55 % of the window high; the cards scroll inside it.
    auto *scroll = Kit::scrollArea(m_content, QStringLiteral("qualityHistoryList"), Kit::Scrolling::vertical);
    scroll->setWidget(cards);
    // The height is read once per render, so a resized window counts only from the next render on.
    const int windowHeight = window() ? window()->height() : 700;
    scroll->setMaximumHeight(int(windowHeight * 0.55));
    // Short lists take just their own height, and long ones the full cap. In a window 800 high the
    // cap is 440: cards 300 high give a minimum of 304, while cards 900 high give 440 and scroll.
    scroll->setMinimumHeight(qMin(int(windowHeight * 0.55), cards->sizeHint().height() + 4));
    column->addWidget(scroll);
}

// ---- Opening ----

QCoro::Task<bool> showExporterQualityEventSheet(QWidget *context, AppState &state, QualityEventSubject subject,
                                                std::optional<QString> suggestedEventType)
{
    // The request holds copies of the subject and the suggestion, but only a pointer to the state,
    // which must therefore stay alive until the modal closes.
    ExporterQualitySheetRequest request;
    request.state = &state;
    request.subject = subject;
    request.suggested = suggestedEventType;
    // Decides who shows the heading: the modal's header on desktop, the form itself otherwise, so
    // it appears exactly once.
    const bool desktop = DesktopModalHelper::isDesktop(context);
    request.showHeader = !desktop;
    ResponsiveModalOptions options;
    options.desktopMaxWidth = 520;
    options.expandBody = false;
    if (desktop) {
        options.title = kQualityEventTitle;
        options.subtitle = kQualityEventSubtitle;
        options.titleIcon = QStringLiteral("checklist");
        options.iconColor = QColor::fromRgba(AppTheme::Palette::green700);
    }
    const ResponsiveModal::BodyBuilder body = exporterQualitySheetBuilder(request);
    QCoro::Task<std::optional<QVariant>> task = DesktopModalHelper::showResponsiveModal(context, body, options);
    const std::optional<QVariant> result = co_await task;
    // True only when the form closed the modal after a save. A modal dismissed without a result
    // gives an empty optional, which counts as false.
    co_return result && result->toBool();
}

QCoro::Task<> showExporterQualityHistory(QWidget *context, AppState &state, QString title, QualityEventSubject subject)
{
    ExporterQualityHistoryRequest request;
    request.state = &state;
    request.subject = subject;
    ResponsiveModalOptions options = DesktopModalHelper::fittedOptions(title, QStringLiteral("history"), 480);
    options.subtitle = QStringLiteral("Quality checks recorded for this lot.");
    options.iconColor = QColor::fromRgba(AppTheme::Palette::green700);
    const ResponsiveModal::BodyBuilder body = exporterQualityHistoryBuilder(request);
    QCoro::Task<std::optional<QVariant>> task = DesktopModalHelper::showResponsiveModal(context, body, options);
    // The wait ends when the modal closes. Its result is ignored, since looking at the history
    // changes nothing for the caller.
    co_await task;
}
