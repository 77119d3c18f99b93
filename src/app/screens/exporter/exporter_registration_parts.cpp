/*
 * Builds and paints the pieces a multi-step registration form is put together from, without
 * keeping the form's data itself. Values come in through constructors and function arguments, and
 * user actions go back out through handlers that receive a step index or a document type code. The
 * readiness panel and the document cards take their values once, at construction, so a change in
 * the documents needs new widgets. The capacity preview instead stays connected to its line edit
 * and updates itself. Percentages, card states and preview texts come from the exporter services;
 * the code here turns them into colours, icons and labels.
 */
#include "screens/exporter/exporter_registration_parts.h"

#include "services/exporter/exporter_registration_rules.h"
#include "services/exporter/exporter_values.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/notice_space.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// The painting, the spacing and the connector count all derive from this number. circleCentre()
// divides by kStepCount - 1, so it has to stay above 1.
constexpr int kStepCount = 4;
constexpr int kCircle = 34;

} // namespace

// ---- Step indicator ----

RegistrationStepIndicator::RegistrationStepIndicator(QWidget *parent)
    : AnimatedSteps(240, parent)
{
    setObjectName(QStringLiteral("registrationStepIndicator"));
    // Its step marks are painted, not labels: a notice keeps clear of them.
    NoticeSpace::markRead(this);
    setMinimumHeight(56);
}

// Spreads the centres evenly so that the first and last circles keep 4 px from the widget's edges.
// At a width of 480, usable is 480 - 34 - 8 = 438, which puts step 0 at x = 21, step 1 at 167 and
// step 3 at 459, again 21 px from the right edge. Painting and hit testing both use this point, so
// they cannot drift apart.
QPoint RegistrationStepIndicator::circleCentre(int step) const
{
    const qreal usable = width() - kCircle - 8;
    const qreal x = 4 + kCircle / 2.0 + usable * step / (kStepCount - 1);
    return QPoint(int(x), height() / 2);
}

// Paints in two passes, connectors first and circles second, so the halo of the current step lies
// over the connector ends next to it.
void RegistrationStepIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor done = QColor::fromRgba(AppTheme::Palette::green700);
    const QColor neutral(AppTheme::Palette::slate300);
    // One connector fewer than there are circles: connector i joins step i to step i + 1 and takes
    // the done colour once step i lies before the current one.
    for (int i = 0; i + 1 < kStepCount; ++i) {
        const QPoint a = circleCentre(i);
        const QPoint b = circleCentre(i + 1);
        painter.setPen(QPen(i < m_current ? done : neutral, 3, Qt::SolidLine, Qt::RoundCap));
        // Each end stops 4 px outside the circle's edge. At a width of 480 the first connector
        // runs from 21 + 21 = 42 to 167 - 21 = 146.
        painter.drawLine(QPointF(a.x() + kCircle / 2.0 + 4, a.y()), QPointF(b.x() - kCircle / 2.0 - 4, b.y()));
    }
    for (int i = 0; i < kStepCount; ++i) {
        const QPointF centre = circleCentre(i);
        const bool isDone = i < m_current;
        const bool isCurrent = i == m_current;
        qreal radius = kCircle / 2.0;
        // The current circle grows with m_progress: at 0 its radius is 17 * 0.85 = 14.45, at 1 it
        // is the full 17.
        if (isCurrent)
            radius *= 0.85 + 0.15 * m_progress;
        if (isCurrent) {
            painter.setPen(Qt::NoPen);
            // The halo's alpha follows the same progress, from 0 (invisible) to 40 of 255, so it
            // fades in while the circle grows.
            painter.setBrush(QColor::fromRgba(AppTheme::withAlpha(AppTheme::Palette::green700, int(40 * m_progress))));
            painter.drawEllipse(centre, radius + 6, radius + 6);
        }
        painter.setPen(QPen(isDone || isCurrent ? done : neutral, isCurrent ? 3 : 1.5));
        painter.setBrush(isDone ? done : QColor(Qt::white));
        painter.drawEllipse(centre, radius, radius);
        const QRectF box(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
        if (isDone) {
            // The 7 px inset leaves a 20 px check mark inside the 34 px circle.
            ShellIcon::paint(painter, box.adjusted(7, 7, -7, -7), QStringLiteral("check"), Qt::white);
        } else {
            QFont font = painter.font();
            font.setPixelSize(14);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(isCurrent ? done : QColor(AppTheme::Palette::slate500));
            // Steps count from 0 in the code and from 1 on screen.
            painter.drawText(box, Qt::AlignCenter, QString::number(i + 1));
        }
    }
}

// Tests the circles before the current step, so a tap on the current or a later step does nothing.
// The target reaches 4 px beyond the circle: 17 + 4 = 21 px from its centre.
void RegistrationStepIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_onTap)
        return;
    for (int i = 0; i < m_current; ++i) {
        const QPoint c = circleCentre(i);
        if (QLineF(c, event->position()).length() <= kCircle / 2.0 + 4) {
            m_onTap(i);
            // Returning right after the handler leaves this widget untouched once the handler has
            // run, and one tap reports one step at most.
            return;
        }
    }
}

// ---- Section card ----

QFrame *registrationSectionCard(const QString &title, const QString &subtitle, const QString &iconName,
                                const QList<QWidget *> &contents)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 14, QMargins(20, 20, 20, 20));
    // The style sheet below selects by this object name, so the two have to change together.
    // Selecting by name also keeps the border and background off the labels and fields inside the
    // card.
    card->setObjectName(QStringLiteral("registrationSectionCard"));
    card->setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#registrationSectionCard { background: %white; border: 1px solid %slate200;"
                                       " border-radius: 18px; }")));
    auto *top = Kit::row(nullptr, 12);
    auto *badge = new QLabel(card);
    badge->setFixedSize(40, 40);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(ShellIcon::pixmap(iconName, 20, QColor::fromRgba(AppTheme::Palette::green700)));
    badge->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %green100; border-radius: 12px;")));
    top->addWidget(badge, 0, Qt::AlignTop);
    auto *lines = Kit::column(nullptr, 2);
    QLabel *heading = Kit::text(title, {17, 700}, card, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("registrationCardTitle"));
    lines->addWidget(heading);
    lines->addWidget(
        Kit::text(subtitle, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, card, Kit::TextLook::body));
    top->addLayout(lines, 1);
    Kit::columnOf(card)->addLayout(top);
    // The contents arrive without a parent. Here they become children of the card, which from then
    // on owns them, and they are stacked in list order under the heading.
    for (QWidget *content : contents) {
        content->setParent(card);
        Kit::columnOf(card)->addWidget(content);
    }
    return card;
}

// ---- Capacity preview ----

WarehouseCapacityPreview::WarehouseCapacityPreview(QLineEdit *capacity, QWidget *parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("warehouseCapacityPreview"));
    setWordWrap(true);
    setStyleSheet(AppTheme::sheet(QStringLiteral("color: %green800; background: %green50; border: 1px solid %green200; border-radius: 10px;"
                                 " padding: 8px 12px; font-size: 13px; font-weight: 600;")));
    // textChanged also fires when code sets the text, so a capacity filled in from saved data
    // updates the preview just as typing does.
    connect(capacity, &QLineEdit::textChanged, this, &WarehouseCapacityPreview::follow);
    // The signal reports later changes and not the text already in the field, so the first state
    // has to be worked out by hand.
    follow(capacity->text());
}

// One optional decides both text and visibility: without a value the label is emptied and hidden,
// so an old figure cannot stay on screen.
void WarehouseCapacityPreview::follow(const QString &text)
{
    const std::optional<QString> preview = ExporterRegistrationRules::capacityPreview(text);
    setText(preview.value_or(QString()));
    setVisible(preview.has_value());
}

// ---- Audit group ----

QFrame *auditSummaryGroup(const QString &title, const QString &iconName, const QList<QPair<QString, QString>> &rows)
{
    QFrame *card = Kit::columnCard(nullptr, QStringLiteral("exporterCard"), 6, QMargins(14, 14, 14, 14));
    card->setObjectName(QStringLiteral("auditSummaryGroup"));
    // The groups share one object name; this property tells them apart.
    card->setProperty("groupTitle", title);
    auto *top = Kit::row(nullptr, 8);
    top->addWidget(Kit::iconLabel(iconName, 18, QColor::fromRgba(AppTheme::Palette::green700), card));
    top->addWidget(Kit::text(title, {14, 700}, card, Kit::TextLook::body), 1);
    Kit::columnOf(card)->addLayout(top);
    // Rows appear in the order given. An empty list leaves a card with its title line alone.
    for (const auto &[label, value] : rows)
        Kit::columnOf(card)->addWidget(Kit::detailRow(label, value, card));
    return card;
}

// ---- Readiness ----

namespace {

// Paints a percentage as a ring with the figure in the middle. The colour follows the separate
// complete flag and not the percentage, so the caller decides when the ring turns green.
class ReadinessRing : public QWidget
{
public:
    ReadinessRing(int percent, bool complete, QWidget *parent) : QWidget(parent), m_percent(percent), m_complete(complete)
    {
        setFixedSize(64, 64);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tone =
            m_complete ? QColor::fromRgba(AppTheme::Palette::green700) : QColor(AppTheme::Palette::amber600);
        // The 6 px pen reaches 3 px to either side of the outline, so the 5 px inset keeps the
        // stroke inside the 64 px square.
        const QRectF box = QRectF(rect()).adjusted(5, 5, -5, -5);
        painter.setPen(QPen(QColor(AppTheme::Palette::slate200), 6));
        painter.drawEllipse(box);
        painter.setPen(QPen(tone, 6, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // The start of 90 * 16 is therefore twelve o'clock, and the minus sign makes the arc run
        // clockwise: 75 percent gives -4320, which is 270 degrees.
        painter.drawArc(box, 90 * 16, -int(360 * 16 * m_percent / 100.0));
        QFont font = painter.font();
        font.setPixelSize(14);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(tone.darker(110));
        painter.drawText(rect(), Qt::AlignCenter, QString::number(m_percent) + QLatin1Char('%'));
    }

private:
    int m_percent;
    bool m_complete;
};

} // namespace

DocumentReadiness::DocumentReadiness(int verified, int required, QWidget *parent) : QFrame(parent)
{
    // Percentage and completeness are taken from the service's own Readiness type, so the panel
    // follows the same arithmetic as other users of that type.
    ExporterComplianceDocuments::Readiness readiness;
    readiness.verified = verified;
    readiness.required = required;
    m_percent = readiness.percent();
    const bool complete = readiness.complete();
    setObjectName(QStringLiteral("documentReadiness"));
    setProperty("complete", complete);
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(complete ? AppTheme::sheet(QStringLiteral("QFrame#documentReadiness { background: %green50; border: 1px solid %green200;"
                                            " border-radius: 16px; }"))
                           : AppTheme::sheet(QStringLiteral("QFrame#documentReadiness { background: %amber50; border: 1px solid %amber200;"
                                            " border-radius: 16px; }")));
    auto *row = Kit::row(this, {16, 14, 16, 14}, 14);
    row->addWidget(new ReadinessRing(m_percent, complete, this));
    auto *lines = Kit::column(nullptr, 2);
    // While incomplete, the title is put together from the two counts: 2 and 5 read "2 of 5
    // Documents Uploaded".
    const QString title = complete ? QStringLiteral("All Statutory Licences Verified")
                                   : QString::number(verified) + QStringLiteral(" of ") + QString::number(required)
                                         + QStringLiteral(" Documents Uploaded");
    QLabel *heading = Kit::text(
        title,
        {15, 700,
         complete ? QColor::fromRgba(AppTheme::Palette::green700) : QColor::fromRgba(AppTheme::Palette::amber700)},
        this, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("documentReadinessTitle"));
    lines->addWidget(heading);
    lines->addWidget(Kit::text(complete
                                   ? QStringLiteral("Statutory document manifest is ready for regulatory audit.")
                                   : QStringLiteral("Please upload clean PDF or image copies of the missing licences."),
                               {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, this, Kit::TextLook::body));
    row->addLayout(lines, 1);
}

// ---- Document card ----

DocumentCard::DocumentCard(const ExporterComplianceDocumentType &type, const std::optional<QVariantMap> &row, bool busy,
                           std::function<void(QString)> onUpload, QWidget *parent)
    : QFrame(parent), m_code(type.code), m_empty(!row)
{
    namespace Docs = ExporterComplianceDocuments;
    setObjectName(QStringLiteral("documentCard"));
    setProperty("documentType", type.code);
    // The status is worked out from the optional row, so a missing row gets a status too. Its
    // state picks the tone and icon below.
    const Docs::CardStatus status = Docs::cardStatus(row);
    m_badge = status.badge;
    auto *layout = Kit::row(this, {16, 14, 16, 14}, 12);
    // These defaults stay for a state that none of the branches below handles.
    QColor tone = QColor::fromRgba(AppTheme::Palette::slate500);
    QString iconName = QStringLiteral("upload");
    if (status.state == Docs::CardState::verified) {
        tone = QColor::fromRgba(AppTheme::Palette::green700);
        iconName = QStringLiteral("verified");
    } else if (status.state == Docs::CardState::error) {
        tone = QColor::fromRgba(AppTheme::Palette::red700);
        iconName = QStringLiteral("error");
    } else if (status.state == Docs::CardState::waiting) {
        tone = QColor(AppTheme::Palette::amber600);
        iconName = QStringLiteral("hourglass");
    }
    layout->addWidget(Kit::iconLabel(iconName, 24, tone, this), 0, Qt::AlignTop);
    auto *lines = Kit::column(nullptr, 4);
    auto *titleRow = Kit::row(nullptr, 8);
    QLabel *label = Kit::text(type.label, {14, 700}, this, Kit::TextLook::body);
    label->setObjectName(QStringLiteral("documentCardLabel"));
    titleRow->addWidget(label, 1);
    // An empty slot says whether the document is required; a staged row shows its status badge in
    // the same place.
    if (m_empty) {
        QLabel *tag = Kit::pill(type.required ? QStringLiteral("REQUIRED") : QStringLiteral("OPTIONAL"),
                                QColor::fromRgba(AppTheme::Palette::slate600),
                                QColor::fromRgba(AppTheme::Palette::slate100), this, 10);
        tag->setObjectName(QStringLiteral("documentCardTag"));
        titleRow->addWidget(tag, 0, Qt::AlignTop);
    } else {
        // The fill is derived by comparing the tone with the green and red used above; any other
        // tone gets the amber fill. A new tone for another state therefore needs its own case here
        // as well.
        QColor fill = tone == QColor::fromRgba(AppTheme::Palette::green700)
            ? QColor::fromRgba(AppTheme::Palette::green100)
            : tone == QColor::fromRgba(AppTheme::Palette::red700) ? QColor::fromRgba(AppTheme::Palette::red100)
                                                                  : QColor::fromRgba(AppTheme::Palette::amber100);
        QLabel *badge = Kit::pill(status.badge, tone, fill, this, 10);
        badge->setObjectName(QStringLiteral("documentCardBadge"));
        titleRow->addWidget(badge, 0, Qt::AlignTop);
    }
    lines->addLayout(titleRow);
    if (m_empty) {
        lines->addWidget(Kit::text(QStringLiteral("PDF, PNG, JPG up to 10MB"),
                                   {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this,
                                   Kit::TextLook::body));
    } else {
        // Reading through row is valid in this branch because m_empty is set to !row in the
        // initialiser list.
        const QString fileName = ExporterValues::plainText(row->value(QStringLiteral("file_name")));
        if (!fileName.isEmpty()) {
            QLabel *name = Kit::text(fileName, {12, 400, QColor::fromRgba(AppTheme::Palette::slate600)}, this,
                                     Kit::TextLook::bodyLine);
            name->setObjectName(QStringLiteral("documentCardFileName"));
            // With the Ignored policy the label's own width hint does not count, so a long file
            // name cannot force the card wider.
            name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            lines->addWidget(name);
        }
        // The note is shown whenever the row has one, in red and independent of the card's state.
        const QString note = ExporterValues::plainText(row->value(QStringLiteral("scan_note")));
        if (!note.isEmpty()) {
            QLabel *scan =
                Kit::text(note, {12, 400, QColor::fromRgba(AppTheme::Palette::red700)}, this, Kit::TextLook::body);
            scan->setObjectName(QStringLiteral("documentCardScanNote"));
            lines->addWidget(scan);
        }
    }
    layout->addLayout(lines, 1);
    m_action = m_empty ? Kit::primaryButton(QStringLiteral("Upload"), this)
                       : Kit::secondaryButton(QStringLiteral("Replace"), this);
    m_action->setObjectName(m_empty ? QStringLiteral("documentUploadButton") : QStringLiteral("documentReplaceButton"));
    m_action->setEnabled(!busy);
    m_action->setMinimumWidth(104);
    // The click comes long after the constructor has returned, so the lambda holds its own copies
    // of the code and the handler instead of the references passed in.
    const QString code = type.code;
    connect(m_action, &QPushButton::clicked, this, [onUpload, code] { onUpload(code); });
    layout->addWidget(m_action, 0, Qt::AlignVCenter);
    // paintEvent() reads this property to choose the green border.
    if (status.state == Docs::CardState::verified)
        setProperty("verified", true);
}

void DocumentCard::paintEvent(QPaintEvent *event)
{
    // DashedBorderPainter: an empty slot is outlined with dashes; a staged row has a solid
    // border, green when verified.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset keeps the 1.5 px outline, which reaches 0.75 px outwards, from being cut off
    // at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 16, 16);
    painter.fillPath(path, m_empty ? QColor(AppTheme::Palette::slate50) : QColor(Qt::white));
    QPen pen(m_empty ? QColor(AppTheme::Palette::slate400) : (property("verified").toBool() ? QColor(AppTheme::Palette::green300)
                                                                                 : QColor(AppTheme::Palette::slate200)),
             1.5);
    // Dash lengths count in pen widths: at 1.5 px, 6 and 4 give dashes of 9 px and gaps of 6 px.
    if (m_empty)
        pen.setDashPattern({6, 4});
    painter.setPen(pen);
    painter.drawPath(path);
    QFrame::paintEvent(event);
}
