/*
 * Builds one inbox card from a transfer map and reports the user's choice. The constructor copies
 * the map and lays out title, time, tags, notes and buttons once; nothing here updates those texts
 * from a changed map later. A click on either button emits decided with the stored map and the
 * answer, and the card neither sends the decision nor changes its own look. The busy look comes
 * only from setDeciding, which has to be called with true when a decision starts and with false if
 * the card is to be usable again.
 */
#include "screens/processing/handoff_transfer_card.h"

#include "services/processing/handoff_inbox_view.h"
#include "services/processing/processing_figures.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/app_icon.h"
#include "widgets/busy_indicator.h"
#include "widgets/flow_layout.h"
#include "widgets/kit/kit_layout.h"

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace {

namespace Inbox = HandoffInboxView;

// The label reads its text as plain text, so markup inside a record's value is shown as typed.
// `fg` and `bg` are CSS colours put into the sheet together, and `name` becomes the object name.
// The parent owns the label.
QLabel *handoffCardTag(const QString &text, const char *name, const char *fg, const char *bg, QWidget *parent)
{
    auto *tag = new QLabel(text, parent);
    tag->setObjectName(QLatin1String(name));
    tag->setTextFormat(Qt::PlainText);
    tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 10px;"
                                      " font-size: 12px; font-weight: 700; }")
                           .arg(QLatin1String(fg), QLatin1String(bg)));
    return tag;
}

} // namespace

HandoffTransferCard::HandoffTransferCard(const QVariantMap &transfer, QWidget *parent)
    : QFrame(parent)
    , m_transfer(transfer)
{
    // transferId() reads m_transfer, which the initialiser list has already filled, so the object
    // name can carry the id.
    setObjectName(QStringLiteral("handoffCard_") + transferId());
    setProperty("handoffCard", true);
    // QLabel is a QFrame too, so the selector names the property to keep the card's frame off the
    // labels inside. The property is set first because Qt does not re-evaluate a sheet by itself
    // when a dynamic property changes later.
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame[handoffCard=\"true\"] { background: white; border: 1px solid %slate200;"
                                 " border-radius: 18px; }")));
    AppTheme::applyShadow(this, AppTheme::softShadow());
    auto *column = Kit::column(this, {18, 16, 18, 16}, 10);

    auto *title = new QLabel(Inbox::title(transfer), this);
    title->setObjectName(QStringLiteral("handoffTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate900; font-size: 16px; font-weight: 700; border: none;")));
    column->addWidget(title);

    auto *meta = Kit::row(nullptr, 8);
    const QString when = Inbox::transferredText(transfer);
    auto *time = new QLabel(when, this);
    time->setObjectName(QStringLiteral("handoffTransferred"));
    time->setStyleSheet(AppTheme::sheet(QStringLiteral("color: %slate500; font-size: 12px; border: none;")));
    // Without a time the label is hidden, and the stretch still keeps the badge at the right end.
    time->setVisible(!when.isEmpty());
    meta->addWidget(time);
    meta->addStretch(1);
    meta->addWidget(handoffCardTag(QStringLiteral("Pending Handoff"), "handoffPendingBadge", AppTheme::Css::amber700, AppTheme::Css::amber100, this));
    column->addLayout(meta);

    auto *tagsBox = new QWidget(this);
    auto *tags = new FlowLayout(tagsBox, 6, 6);
    tags->setContentsMargins(0, 0, 0, 0);
    const Money weight = Inbox::resolveWeight(transfer);
    // Only a weight above zero gets the green tag. Zero or less still gets a tag, in grey, with
    // the text weightTag() gives for it.
    if (weight.isPositive())
        tags->addWidget(handoffCardTag(Inbox::weightTag(weight), "handoffWeight", AppTheme::Css::green700, AppTheme::Css::green100, tagsBox));
    else
        tags->addWidget(handoffCardTag(Inbox::weightTag(weight), "handoffWeight", AppTheme::Css::slate600, AppTheme::Css::slate100, tagsBox));
    tags->addWidget(handoffCardTag(Inbox::commodityTag(transfer), "handoffCommodity", AppTheme::Css::blue700, AppTheme::Css::blue100, tagsBox));
    tags->addWidget(handoffCardTag(QStringLiteral("Reception → Processing"), "handoffPathway", AppTheme::Css::violet700, AppTheme::Css::violet100, tagsBox));
    column->addWidget(tagsBox);

    const QString notes = Inbox::notes(transfer);
    // Empty notes add no widget, so neither an empty frame nor extra spacing appears.
    if (!notes.isEmpty()) {
        auto *box = new QLabel(notes, this);
        box->setObjectName(QStringLiteral("handoffNotes"));
        box->setTextFormat(Qt::PlainText);
        box->setWordWrap(true);
        box->setStyleSheet(AppTheme::sheet(QStringLiteral("QLabel { color: %slate700; background: %slate50; border: 1px solid %slate200;"
                                          " border-radius: 10px; padding: 8px 10px; font-size: 13px; }")));
        column->addWidget(box);
    }

    auto *buttons = Kit::row(nullptr, 10);
    m_reject = new QPushButton(QStringLiteral("Reject"), this);
    m_reject->setObjectName(QStringLiteral("handoffReject"));
    m_reject->setCursor(Qt::PointingHandCursor);
    // Reject keeps 104 px and accept takes the rest through its stretch of 1: in a row of 324 px,
    // 104 and the gap of 10 leave 210.
    m_reject->setFixedWidth(104);
    m_reject->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QPushButton { background: white; color: %red600; border: 1.5px solid %red600; border-radius: 12px;"
        " min-height: 42px; font-weight: 700; }"
        "QPushButton:disabled { color: %red300; border-color: %red300; }")));
    m_accept = new QPushButton(QStringLiteral("Accept into Processing"), this);
    m_accept->setObjectName(QStringLiteral("handoffAccept"));
    m_accept->setCursor(Qt::PointingHandCursor);
    m_accept->setIcon(AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    m_accept->setStyleSheet(AppTheme::sheet(QStringLiteral(
        "QPushButton { background: %1; color: white; border: none; border-radius: 12px; min-height: 42px;"
        " font-weight: 700; padding: 0 12px; }"
        "QPushButton:hover { background: %2; }"
        "QPushButton:disabled { background: %green300; color: white; }"))
                                .arg(AppTheme::cssColor(AppTheme::Color::filledButton),
                                     AppTheme::cssColor(AppTheme::Color::filledButtonHover)));
    // The spinner is a child of the accept button outside any layout, so setDeciding() has to
    // place it by hand.
    m_spinner = new BusyIndicator(16, m_accept, Qt::white);
    m_spinner->hide();
    buttons->addWidget(m_reject);
    buttons->addWidget(m_accept, 1);
    column->addLayout(buttons);

    connect(m_reject, &QPushButton::clicked, this, [this] { Q_EMIT decided(m_transfer, false); });
    connect(m_accept, &QPushButton::clicked, this, [this] { Q_EMIT decided(m_transfer, true); });
}

QString HandoffTransferCard::transferId() const
{
    return ProcessingFigures::text(m_transfer.value(QStringLiteral("transfer_id")));
}

// Disabling both buttons keeps a second click from emitting decided again while the first decision
// runs. False restores the enabled state, the text and the check icon.
void HandoffTransferCard::setDeciding(bool deciding)
{
    m_deciding = deciding;
    m_reject->setEnabled(!deciding);
    m_accept->setEnabled(!deciding);
    m_accept->setText(deciding ? QStringLiteral("Accepting...") : QStringLiteral("Accept into Processing"));
    m_accept->setIcon(deciding ? QIcon() : AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    m_spinner->setVisible(deciding);
    if (deciding) {
        // Measured after setText(), so the width is that of the busy text. The spinner starts 24
        // px left of the centred text, but at least 8 px from the edge: a 210 px button with 80 px
        // of text gives 65 - 24 = 41, while 180 px of text would give -9 and so 8.
        const int text = m_accept->fontMetrics().horizontalAdvance(m_accept->text());
        m_spinner->move(qMax(8, (m_accept->width() - text) / 2 - 24), (m_accept->height() - 16) / 2);
    }
}
