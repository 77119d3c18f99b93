/*
 * Builds the widgets of the readiness flow: the step indicator, the status banners and the
 * contents of the contract, shipping, documents and confirm steps. The consignment record, the
 * file lists and the step number are read while a widget is being constructed, so what they put on
 * screen is a snapshot, and showing newer values takes a new widget. The exception is the text
 * inputs: each is tied in both directions to a ReadinessText, which outlives the input when a step
 * is rebuilt and carries what was typed on to the confirm rows. User actions such as editing the
 * contract or picking a file leave through callbacks given by the creator, while the quality
 * control buttons open their sheets directly. Several tables are matched to the texts by position
 * alone, so the order of fields and document types must agree everywhere.
 */
#include "screens/consignments/readiness_views.h"

#include "screens/consignments/consignment_widgets.h"
#include "screens/exporter/exporter_quality_events.h"
#include "services/app_state.h"
#include "services/exporter/exporter_values.h"
#include "theme/app_theme.h"
#include "theme/palette.h"
#include "widgets/kit/kit.h"
#include "widgets/shell/desktop_modal_helper.h"
#include "widgets/shell/shell_icon.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantAnimation>
#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

// Stands in for a missing value, both in the contract panel and in the review rows, so that a row
// never has a blank right-hand side.
const QString kReadinessDash = QStringLiteral("\u2014");
// Fill and border of the current and done marks, and the colour of connectors already reached.
const QColor kReadinessGreen{0x15, 0x80, 0x3D};
// Used for the label under the current step only; done and upcoming labels take slate tones from
// the palette.
const QColor kReadinessDarkGreen{0x14, 0x53, 0x2D};
// Border and icon colour of a step that has not been reached.
const QColor kReadinessGrey{0x94, 0xA3, 0xB8};

// Looks up one key of a record and hands over the dash as the fallback text. The key is read as
// Latin-1, so it has to be plain ASCII like the record keys used below.
QString readinessValue(const QVariantMap &map, const char *key)
{
    return ExporterValues::textOr(map.value(QString::fromLatin1(key)), kReadinessDash);
}

// Gives a widget a vertical layout without margins, because the surrounding card already supplies
// the padding.
QVBoxLayout *readinessColumn(QWidget *widget, int spacing)
{
    auto *layout = Kit::column(widget, {0, 0, 0, 0}, spacing);
    return layout;
}

// The circular mark of a step node. A node whose state changed since the last redraw
// moves from its old look to the new one over 220 ms.
class ReadinessNodeMark : public QWidget
{
public:
    // Without an earlier state `m_before` equals `m_state`, the constructor returns early and
    // `m_progress` keeps its initial 1, which paints the final look at once. The same happens for
    // a node whose state did not change, so a redraw of the indicator animates just the nodes that
    // moved.
    ReadinessNodeMark(const QString &icon, ReadinessStepNode::State state, std::optional<ReadinessStepNode::State> before,
                      QWidget *parent)
        : QWidget(parent), m_icon(icon), m_state(state), m_before(before.value_or(state))
    {
        // 32 px is the diameter of the current mark, the largest one. The widget keeps that size
        // in every state, so growing or shrinking the circle never shifts the layout.
        setFixedSize(32, 32);
        if (m_before == m_state)
            return;
        // Must be 0 before the first paint; with the default of 1 the new look would flash up
        // before the animation starts from the old one.
        m_progress = 0;
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(220);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        // Passing `this` as the context ends the connection with the widget. The animation is also
        // its child, so replacing the indicator halfway through a transition leaves nothing
        // running.
        QObject::connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_progress = value.toDouble();
            update();
        });
        // The animation deletes itself when it ends, and no pointer to it is kept, so nothing may
        // refer to it later.
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        auto diameter = [](ReadinessStepNode::State s) { return s == ReadinessStepNode::State::current ? 32.0 : 28.0; };
        auto fill = [](ReadinessStepNode::State s) {
            return s == ReadinessStepNode::State::upcoming ? QColor(Qt::white) : kReadinessGreen;
        };
        // Blends two colours channel by channel at the current progress: 0 gives `a`, 1 gives `b`.
        // Alpha is not carried over, which is fine for the opaque colours passed here.
        auto mix = [this](const QColor &a, const QColor &b) {
            const qreal t = m_progress;
            return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                    float(a.blueF() + (b.blueF() - a.blueF()) * t));
        };
        // The 2 px taken off leave room for the 1.5 px outline, half of which lies outside the
        // circle. Going from upcoming to current at progress 0.5 gives 28 + (32 - 28) * 0.5 - 2 =
        // 28 px; at the end it is 30 px inside the 32 px widget.
        const qreal size = diameter(m_before) + (diameter(m_state) - diameter(m_before)) * m_progress - 2;
        const QRectF circle(QPointF(width() / 2.0 - size / 2, height() / 2.0 - size / 2), QSizeF(size, size));
        // Decides the glyph colour from the new state alone, so the glyph changes at once while
        // fill, border and size glide.
        const bool filled = m_state != ReadinessStepNode::State::upcoming;
        const QColor border = filled ? kReadinessGreen : kReadinessGrey;
        painter.setPen(QPen(mix(m_before == ReadinessStepNode::State::upcoming ? kReadinessGrey : kReadinessGreen, border), 1.5));
        painter.setBrush(mix(fill(m_before), fill(m_state)));
        painter.drawEllipse(circle);
        // The glyph follows the circle's size: a resting current mark of 30 px holds a 16.5 px
        // icon, a done or upcoming one of 26 px a 14.3 px icon.
        const qreal glyph = size * 0.55;
        const QRectF inner(circle.center().x() - glyph / 2, circle.center().y() - glyph / 2, glyph, glyph);
        const QString name = m_state == ReadinessStepNode::State::done ? QStringLiteral("check") : m_icon;
        ShellIcon::paint(painter, inner, name, filled ? QColor(Qt::white) : kReadinessGrey);
    }

private:
    QString m_icon;
    ReadinessStepNode::State m_state;
    ReadinessStepNode::State m_before;
    qreal m_progress = 1;
};

// The text goes into the node's `state` property, where code outside can read it without knowing
// the enum.
QString stateName(ReadinessStepNode::State state)
{
    switch (state) {
    case ReadinessStepNode::State::done:
        return QStringLiteral("done");
    case ReadinessStepNode::State::current:
        return QStringLiteral("current");
    case ReadinessStepNode::State::upcoming:
        break;
    }
    // Reached for `upcoming`, and also for a value outside the enum, so every path returns a
    // string.
    return QStringLiteral("upcoming");
}

// A banner: an icon beside a bold title over a sentence, on a tinted card.
QFrame *readinessBanner(QFrame *frame, const QString &name, const QString &icon, const QString &title,
                        const QString &text, const QColor &foreground, const QColor &fill)
{
    // The object name has to match the `QFrame#name` selector below. That selector keeps the
    // border and the tint on the frame itself; a bare QFrame rule would also reach the labels
    // inside, since QLabel derives from QFrame.
    frame->setObjectName(name);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                             .arg(name, fill.name(QColor::HexArgb), ConsignmentWidgets::cssAlpha(foreground, 0.35)));
    auto *row = Kit::row(frame, {14, 12, 14, 12}, 12);
    row->addWidget(Kit::iconLabel(icon, 22, foreground, frame), 0, Qt::AlignTop);
    // Created without a parent, because `addLayout` further down makes it part of the row, which
    // then owns it.
    auto *texts = Kit::column(nullptr, 2);
    QLabel *heading = Kit::text(title, {14, 700, AppTheme::readableOn(foreground, fill)}, frame, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("bannerTitle"));
    texts->addWidget(heading);
    QLabel *body = Kit::text(text, {13, 400}, frame, Kit::TextLook::body);
    body->setObjectName(QStringLiteral("bannerText"));
    texts->addWidget(body);
    row->addLayout(texts, 1);
    return frame;
}

// Captions for the confirm step, in the order of the first five texts: container, seal, carrier,
// port, customs. They are shorter than the captions of the input fields because the review row
// gives them a fixed 110 px.
const QStringList &shippingLabels()
{
    static const QStringList labels{QStringLiteral("Container"), QStringLiteral("Seal"), QStringLiteral("Carrier"),
                                    QStringLiteral("Destination port"), QStringLiteral("Customs ref.")};
    return labels;
}

// How one document type appears: `label`, `icon` and `hint` belong to its input field,
// `confirmLabel` to its row in the confirm step.
struct ReadinessDocumentLook
{
    QString label;
    QString icon;
    QString hint;
    QString confirmLabel;
};

// Has tailored wording for the four types that readiness asks for. The two others get their
// general label in both places and an empty hint. With no default case, a compiler that warns
// about unhandled enum values will point here when a type is added.
ReadinessDocumentLook documentLook(ExportDocumentType type)
{
    switch (type) {
    case ExportDocumentType::commercialInvoice:
        return {QStringLiteral("Commercial invoice reference"), QStringLiteral("description"), QStringLiteral("e.g. INV-2026-0042"),
                QStringLiteral("Invoice")};
    case ExportDocumentType::packingList:
        return {QStringLiteral("Packing list reference"), QStringLiteral("checklist"), QStringLiteral("e.g. PL-2026-0042"),
                QStringLiteral("Packing list")};
    case ExportDocumentType::certificateOfOrigin:
        return {QStringLiteral("Certificate of origin reference"), QStringLiteral("language"),
                QStringLiteral("e.g. COO-KE-2026-118"), QStringLiteral("Origin cert.")};
    case ExportDocumentType::customsClearance:
        return {QStringLiteral("Customs clearance document reference"), QStringLiteral("fact_check"),
                QStringLiteral("e.g. CCD-2026-0091"), QStringLiteral("Clearance doc.")};
    case ExportDocumentType::billOfLading:
    case ExportDocumentType::proofOfDelivery:
        break;
    }
    return {ExportDocumentTypes::label(type), QStringLiteral("description"), {}, ExportDocumentTypes::label(type)};
}

QFrame *readinessDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(AppTheme::sheet(QStringLiteral("background: %slate200; border: none;")));
    return line;
}

} // namespace

// Emits only on a real change. This is what ends the loop between a field and its text: a field
// that writes back the value it has just received stops here.
void ReadinessText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed(m_text);
}

// The table is built once, on first use, and the reference returned stays valid for the rest of
// the program. Its order is the order of the steps.
const ReadinessStepMeta &ReadinessStepMeta::of(int step)
{
    static const std::array<ReadinessStepMeta, kCount> steps{{
        {QStringLiteral("Contract"), QStringLiteral("description"), QStringLiteral("1. Review contract"),
         QStringLiteral("Verify the negotiated sales contract terms before recording shipping readiness.")},
        {QStringLiteral("Shipping"), QStringLiteral("anchor"), QStringLiteral("2. Shipping logistics"),
         QStringLiteral("Record the container, seal, carrier, and destination port for this export shipment.")},
        {QStringLiteral("Documents"), QStringLiteral("folder"), QStringLiteral("3. Export documents"),
         QStringLiteral("Add the reference number and attach the signed document. Files are stored privately for audit.")},
        {QStringLiteral("Confirm"), QStringLiteral("check_circle"), QStringLiteral("4. Review and submit readiness"),
         QStringLiteral("Check shipping logistics and document references before marking this consignment ready for "
                        "manager review.")},
    }};
    // An out-of-range step is pulled to the nearest end instead of making `at` throw: -1 yields
    // the contract entry, and any number past the end yields the last one.
    return steps.at(std::size_t(std::clamp(step, 0, kCount - 1)));
}

// The common frame around a step's body. `content` may be null, which leaves a card with just its
// title and subtitle.
ReadinessSectionCard::ReadinessSectionCard(const QString &title, const QString &subtitle, QWidget *content, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("readinessSectionCard"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#readinessSectionCard { background: %white; border: 1px solid %slate200; "
                                 "border-radius: 16px; }")));
    auto *column = Kit::column(this, {18, 18, 18, 18}, 6);
    QLabel *heading = Kit::text(title, {17, 700}, this, Kit::TextLook::body);
    heading->setObjectName(QStringLiteral("sectionTitle"));
    column->addWidget(heading);
    QLabel *line =
        Kit::text(subtitle, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body);
    line->setObjectName(QStringLiteral("sectionSubtitle"));
    column->addWidget(line);
    if (content) {
        column->addSpacing(10);
        // Takes ownership, so callers can build the content without a parent and need not delete
        // it.
        content->setParent(this);
        column->addWidget(content);
    }
}

// `before` is the state this step had in the previous indicator, and it is only passed on to the
// mark. The label below takes its final colour and weight immediately.
ReadinessStepNode::ReadinessStepNode(int step, State state, std::optional<State> before, QWidget *parent)
    : QWidget(parent), m_state(state)
{
    setObjectName(QStringLiteral("readinessStepNode"));
    setProperty("state", stateName(state));
    setProperty("step", step);
    const ReadinessStepMeta &meta = ReadinessStepMeta::of(step);
    auto *column = readinessColumn(this, 6);
    // Every mark sits in a 32 px band, so the connectors meet their centres.
    auto *band = new QWidget(this);
    band->setFixedHeight(32);
    auto *bandRow = Kit::row(band, {0, 0, 0, 0});
    bandRow->addWidget(new ReadinessNodeMark(meta.icon, state, before, band), 0, Qt::AlignCenter);
    column->addWidget(band);
    const QColor colour = state == State::current ? kReadinessDarkGreen
        : state == State::done                    ? QColor::fromRgba(AppTheme::Palette::slate900)
                                                  : QColor::fromRgba(AppTheme::Palette::slate500);
    QLabel *label =
        Kit::text(meta.label, {12, (state == State::current) ? 700 : 400, colour}, this, Kit::TextLook::body);
    label->setObjectName(QStringLiteral("readinessStepLabel"));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Caps the label at two lines of text plus 2 px, so a long caption at a narrow width cannot
    // make one node much taller than its neighbours. The font is already set at this point, so its
    // line spacing can be measured.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(label);
    // Keeps the nodes legible when space is short; the connectors, which have the stretch, give
    // way first, down to 12 px each.
    setMinimumWidth(56);
}

// Built anew for each step shown. `previousStep` is the step of the indicator before it; without
// one, the marks appear in their final look with no movement.
ReadinessStepIndicator::ReadinessStepIndicator(int currentStep, std::optional<int> previousStep, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("readinessStepIndicator"));
    setProperty("currentStep", currentStep);
    auto *row = Kit::row(this, {0, 4, 0, 4}, 6);
    for (int step = 0; step < ReadinessStepMeta::kCount; ++step) {
        // Every step but the first is preceded by a connector, so four steps have three lines
        // between them.
        if (step > 0) {
            // A thin line at the height of the marks' centres.
            auto *connector = new QFrame(this);
            connector->setObjectName(QStringLiteral("readinessStepConnector"));
            // The line leading to a step is green once that step is reached. With `currentStep` 2,
            // the lines before steps 1 and 2 are green and the one before step 3 is grey.
            const bool active = currentStep >= step;
            connector->setProperty("active", active);
            connector->setMinimumWidth(12);
            connector->setFixedHeight(32);
            // Margins of 15 px above and below leave exactly the 2 px of the line within the 32 px
            // height. Its centre is then at 16 px, the same as that of the marks. Changing one of
            // these numbers means changing the others.
            auto *inner = Kit::column(connector, {0, 15, 0, 15});
            auto *line = new QFrame(connector);
            line->setFixedHeight(2);
            line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                                    .arg((active ? kReadinessGreen : QColor::fromRgba(AppTheme::Palette::slate200))
                                             .name(QColor::HexArgb)));
            inner->addWidget(line);
            row->addWidget(connector, 1, Qt::AlignTop);
        }
        // Run for the new step and again for the previous one, so both looks follow the same rule.
        // Moving from step 1 to step 2 turns node 1 from current to done and node 2 from upcoming
        // to current; nodes 0 and 3 keep their state and stay still.
        auto stateAt = [step](int current) {
            return step < current    ? ReadinessStepNode::State::done
                   : step == current ? ReadinessStepNode::State::current
                                     : ReadinessStepNode::State::upcoming;
        };
        std::optional<ReadinessStepNode::State> before;
        if (previousStep)
            before = stateAt(*previousStep);
        row->addWidget(new ReadinessStepNode(step, stateAt(currentStep), before, this), 0, Qt::AlignTop);
    }
}

ReturnedBanner::ReturnedBanner(const QString &reason, QWidget *parent) : QFrame(parent)
{
    // A reason made only of white space counts as none and gets the general instruction. Any other
    // reason is shown exactly as given, including spaces at its ends.
    const QString text = reason.trimmed().isEmpty()
                             ? QStringLiteral("The manager returned this consignment. Update shipping details or documents, "
                                              "then resubmit readiness.")
                             : reason;
    readinessBanner(this, QStringLiteral("returnedBanner"), QStringLiteral("undo"),
                    QStringLiteral("Returned for revision"), text, QColor::fromRgba(AppTheme::Palette::amber700),
                    QColor::fromRgba(AppTheme::Palette::amber100));
}

// Passes itself to the helper as the frame to fill, as the other two banners do, so the banner
// widget itself carries the object name and the tinted background.
ApprovedBanner::ApprovedBanner(QWidget *parent) : QFrame(parent)
{
    readinessBanner(
        this, QStringLiteral("approvedBanner"), QStringLiteral("verified_user"),
        QStringLiteral("Approved for dispatch"),
        QStringLiteral("The exporter organisation manager approved this consignment. Buyer approval is still "
                       "required before shipping."),
        QColor::fromRgba(AppTheme::Palette::green700), QColor::fromRgba(AppTheme::Palette::green100));
}

CompletedBanner::CompletedBanner(QWidget *parent) : QFrame(parent)
{
    readinessBanner(this, QStringLiteral("completedBanner"), QStringLiteral("check_circle"),
                    QStringLiteral("Readiness already submitted"),
                    QStringLiteral("This consignment is waiting for manager review and buyer approval."),
                    QColor::fromRgba(AppTheme::Palette::green700), QColor::fromRgba(AppTheme::Palette::green100));
}

// One caption and value pair, shared by the contract panel and the confirm step. The text
// displayed is also stored in the `value` property, with the dash already put in.
ReadinessReviewRow::ReadinessReviewRow(const QString &label, const QString &value, QWidget *parent) : QWidget(parent)
{
    // Only a truly empty string becomes the dash. Callers showing typed text therefore trim it
    // first, or a lone space would look like a blank value.
    const QString shown = value.isEmpty() ? kReadinessDash : value;
    setObjectName(QStringLiteral("readinessReviewRow"));
    setProperty("label", label);
    setProperty("value", shown);
    auto *row = Kit::row(this, {0, 3, 0, 3}, 10);
    QLabel *name =
        Kit::text(label, {13, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body);
    name->setObjectName(QStringLiteral("readinessReviewLabel"));
    // A fixed caption width lines up the values of all rows into one column.
    name->setFixedWidth(110);
    row->addWidget(name, 0, Qt::AlignTop);
    QLabel *text = Kit::text(shown, {13, 700}, this, Kit::TextLook::body);
    text->setObjectName(QStringLiteral("readinessReviewValue"));
    row->addWidget(text, 1, Qt::AlignTop);
}

// The capitals are made in the text itself. Size, weight and letter spacing go through QFont, and
// the style sheet sets just the colour, so it leaves the font alone.
ContractSectionTitle::ContractSectionTitle(const QString &text, QWidget *parent) : QLabel(text.toUpper(), parent)
{
    setObjectName(QStringLiteral("contractSectionTitle"));
    QFont heading = font();
    heading.setPixelSize(11);
    heading.setBold(true);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    setFont(heading);
    setStyleSheet(
        QStringLiteral("color: %1;").arg(QColor::fromRgba(AppTheme::Palette::slate500).name(QColor::HexArgb)));
}

// A missing status reads as a draft. Statuses without wording of their own are shown as they are,
// with underscores turned into spaces, so an `on_hold` would read "on hold".
QString ContractStatusChip::labelOf(const QString &status)
{
    if (status.isEmpty() || status == QLatin1String(ConsignmentStatus::draft))
        return QStringLiteral("Draft");
    if (status == QLatin1String(ConsignmentStatus::readyForApproval))
        return QStringLiteral("Ready");
    // Works on a copy, because `replace` changes the string it is called on and `status` is const.
    return QString(status).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The colours are the same for every status; only the text from `labelOf` differs. The font has to
// be complete before the style sheet is built, since it is handed to the pill helper.
ContractStatusChip::ContractStatusChip(const QString &status, QWidget *parent) : QLabel(labelOf(status), parent)
{
    setObjectName(QStringLiteral("contractStatusChip"));
    QFont chip = font();
    chip.setPixelSize(11);
    chip.setBold(true);
    setFont(chip);
    setAlignment(Qt::AlignCenter);
    // Stops the chip from being stretched beyond the width of its text by the header row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setProperty("tone", QStringLiteral("green"));
    setStyleSheet(QStringLiteral("color: %1; background: %2; %3")
                      .arg(QColor::fromRgba(AppTheme::Palette::green700).name(QColor::HexArgb),
                           QColor::fromRgba(AppTheme::Palette::green100).name(QColor::HexArgb),
                           AppTheme::Pill::label(chip, 2, 10)));
}

// Numbers, and strings that parse as numbers, get one decimal and a percent sign: 2 and "2" both
// become "2.0%". Anything else, such as "as agreed", is shown as plain text with no sign added.
QString ContractReviewPanel::varianceText(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok)
        return ExporterValues::plainText(value);
    return QString::number(number, 'f', 1) + QLatin1Char('%');
}

// Lays out the contract terms read-only, grouped in sections. Most rows appear whatever the record
// holds, with missing text replaced by a dash; variance, taxes and disagreement terms get a row
// only when there is something to show.
ContractReviewPanel::ContractReviewPanel(const ConsignmentRecord &c, QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("contractReviewPanel"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#contractReviewPanel { background: %slate50; border: 1px solid %slate200; "
                                 "border-radius: 12px; }")));
    auto *column = Kit::column(this, {16, 16, 16, 16}, 8);

    auto *header = Kit::row(nullptr, 10);
    header->addWidget(
        Kit::iconLabel(QStringLiteral("description"), 24, QColor::fromRgba(AppTheme::Palette::green700), this), 0,
        Qt::AlignVCenter);
    auto *caption = Kit::column(nullptr, 0);
    caption->addWidget(Kit::text(QStringLiteral("Sales contract"),
                                 {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body));
    QLabel *number = Kit::text(readinessValue(c, "consignment_number"), {16, 700}, this, Kit::TextLook::body);
    number->setObjectName(QStringLiteral("contractNumber"));
    caption->addWidget(number);
    header->addLayout(caption, 1);
    header->addWidget(new ContractStatusChip(ExporterValues::plainText(c.value(QStringLiteral("status"))), this), 0,
                      Qt::AlignVCenter);
    column->addLayout(header);

    column->addWidget(Kit::text(QStringLiteral("Buyer organisation"),
                                {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body));
    QLabel *buyer = Kit::text(readinessValue(c, "buyer_organization_name"), {18, 700}, this, Kit::TextLook::body);
    buyer->setObjectName(QStringLiteral("contractBuyer"));
    column->addWidget(buyer);

    // These two helpers append to `column` right away, so the order of the calls below is the
    // order on screen.
    auto section = [this, column](const QString &title) {
        column->addSpacing(6);
        column->addWidget(new ContractSectionTitle(title, this));
    };
    auto row = [this, column](const QString &label, const QString &value) {
        column->addWidget(new ReadinessReviewRow(label, value, this));
    };
    section(QStringLiteral("Coffee specification"));
    row(QStringLiteral("Grade"), readinessValue(c, "coffee_grade"));
    row(QStringLiteral("Contracted quantity"),
        ConsignmentFormats::quantity(c.value(QStringLiteral("contracted_quantity_kg"))) + QStringLiteral(" kg"));
    const QVariant variance = c.value(QStringLiteral("permitted_weight_variance_percent"));
    // Checks for both a missing key and a stored null, since a null held in the record still comes
    // back as a valid QVariant. A variance of 0 is a real term and does get its row, as "0.0%".
    if (variance.isValid() && !variance.isNull())
        row(QStringLiteral("Permitted variance"), varianceText(variance));
    section(QStringLiteral("Pricing"));
    row(QStringLiteral("Unit price"), ConsignmentFormats::price(c.value(QStringLiteral("unit_price")),
                                                                ExporterValues::plainText(c.value(QStringLiteral("currency_code")))));
    section(QStringLiteral("Schedule & terms"));
    row(QStringLiteral("Delivery date"), ConsignmentFormats::date(c.value(QStringLiteral("delivery_date"))));
    row(QStringLiteral("Payment deadline"), ConsignmentFormats::date(c.value(QStringLiteral("payment_deadline"))));
    const QString taxes = ExporterValues::plainText(c.value(QStringLiteral("taxes_deductions")));
    if (!taxes.isEmpty())
        row(QStringLiteral("Taxes / deductions"), taxes);
    const QString disagreements = ExporterValues::plainText(c.value(QStringLiteral("disagreement_terms")));
    if (!disagreements.isEmpty())
        row(QStringLiteral("Disagreements"), disagreements);
    column->addSpacing(6);
    QLabel *note = Kit::text(QStringLiteral("Confirm these terms match the negotiated agreement with the buyer before "
                                            "continuing to shipping readiness."),
                             {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body);
    note->setObjectName(QStringLiteral("contractNote"));
    column->addWidget(note);
}

// An empty `consignment` means the record has not arrived yet, and an empty `editContract` means
// the contract may not be edited here. The step has no way to fill itself in later; it has to be
// built again once the record is there.
ContractStep::ContractStep(const std::optional<ConsignmentRecord> &consignment, std::function<void()> editContract,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("contractStep"));
    auto *column = readinessColumn(this, 12);
    // Returns early, so while the spinner shows there is no edit button either, even if a callback
    // was given.
    if (!consignment) {
        auto *spinner = new Kit::Spinner(QStringLiteral("exporterSpinner"), 28, this);
        spinner->setObjectName(QStringLiteral("contractLoading"));
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    column->addWidget(new ContractReviewPanel(*consignment, this));
    if (editContract) {
        QPushButton *edit = Kit::secondaryButton(QStringLiteral("Edit contract"), this);
        edit->setObjectName(QStringLiteral("editContractButton"));
        edit->setIcon(ShellIcon::icon(QStringLiteral("edit"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
        // The lambda keeps its own copy of the callback, because the parameter is gone by the time
        // the button is clicked.
        QObject::connect(edit, &QPushButton::clicked, this, [editContract] { editContract(); });
        column->addWidget(edit);
    }
}

// Puts the step into its section card and swaps the subtitle for a loading text while there is no
// record. The step is created without a parent, since the card adopts it.
ReadinessSectionCard *ContractStep::card(const std::optional<ConsignmentRecord> &consignment,
                                         std::function<void()> editContract, QWidget *parent)
{
    const ReadinessStepMeta &meta = ReadinessStepMeta::of(0);
    return new ReadinessSectionCard(meta.title, consignment ? meta.subtitle : QStringLiteral("Loading consignment details..."),
                                    new ContractStep(consignment, std::move(editContract)), parent);
}

// `text` must not be null: it is read and connected here. It belongs to the caller, and what has
// been typed lives there, so destroying the field loses nothing. The given object name goes to the
// line edit, while the surrounding widget gets the same name with "Box" added.
ReadinessField::ReadinessField(ReadinessText *text, const QString &objectName, const QString &label, const QString &icon,
                               const QString &hint, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName + QStringLiteral("Box"));
    auto *column = readinessColumn(this, 4);
    QLabel *caption =
        Kit::text(label, {12, 700, QColor::fromRgba(AppTheme::Palette::slate600)}, this, Kit::TextLook::body);
    caption->setObjectName(QStringLiteral("readinessFieldLabel"));
    column->addWidget(caption);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(objectName);
    m_edit->setProperty("fieldLabel", label);
    m_edit->setPlaceholderText(hint);
    m_edit->setMinimumHeight(44);
    m_edit->setStyleSheet(AppTheme::sheet(QStringLiteral("QLineEdit { background: %slate50; border: 1px solid %slate300; border-radius: 10px; "
                                         "padding: 0 8px; font-size: 14px; color: %slate900; }"
                                         "QLineEdit:focus { border: 2px solid %green700; }")));
    m_edit->addAction(ShellIcon::icon(icon, 18, QColor::fromRgba(AppTheme::Palette::green700)),
                      QLineEdit::LeadingPosition);
    // Filled before the connections are made, so the initial value is not reported as a change.
    m_edit->setText(text->text());
    QPointer<ReadinessText> bound(text);
    // `textEdited` fires for typing but not for `setText`, so values coming from the program are
    // not sent back as input. With `text` as the context, the connection ends when either the
    // input or the text is destroyed.
    QObject::connect(m_edit, &QLineEdit::textEdited, text, [bound](const QString &typed) {
        if (bound)
            bound->setText(typed);
    });
    QLineEdit *edit = m_edit;
    // The comparison matters while typing: the keystroke updates the text, the text emits
    // `changed`, and this handler runs with a value the input already has. Calling `setText` again
    // would move the cursor to the end and clear the undo history.
    QObject::connect(text, &ReadinessText::changed, m_edit, [edit](const QString &now) {
        if (edit->text() != now)
            edit->setText(now);
    });
    column->addWidget(m_edit);
}

// Expects the texts in the order container, seal, carrier, port, customs. They are paired with the
// table below by index, so swapping entries in one place only would store a seal number as a
// container number without any error.
ShippingStep::ShippingStep(const std::array<ReadinessText *, 5> &fields, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shippingStep"));
    auto *column = readinessColumn(this, 14);
    struct Look
    {
        const char *name;
        const char *label;
        const char *icon;
        const char *hint;
    };
    static const Look looks[] = {
        {"containerField", "Container number", "inventory_box", "e.g. MSKU4827163"},
        {"sealField", "Seal number", "lock", "e.g. SEAL-KE-8842"},
        {"carrierField", "Carrier", "sailing", "e.g. Velmora Line"},
        {"portField", "Destination port", "anchor", "e.g. Rotterdam, Netherlands"},
        {"customsField", "Customs clearance reference", "request_quote", "e.g. KRA-EXP-2026-00418"},
    };
    // The loop runs over `fields`, so the table needs at least as many entries as the array; it is
    // indexed without a range check.
    for (std::size_t i = 0; i < fields.size(); ++i)
        column->addWidget(new ReadinessField(fields.at(i), QString::fromLatin1(looks[i].name),
                                             QString::fromLatin1(looks[i].label), QString::fromLatin1(looks[i].icon),
                                             QString::fromLatin1(looks[i].hint), this));
}

// Finds a name to show for a stored file. The original name wins if it is a non-empty string;
// otherwise the part of the storage path after the last slash is used, so "a/b/invoice.pdf" gives
// "invoice.pdf". A path ending in a slash has no such part and gives nothing.
std::optional<QString> DocumentsStep::existingFilename(const QVariantMap &attachment)
{
    const QVariant original = attachment.value(QStringLiteral("original_filename"));
    if (original.typeId() == QMetaType::QString && !original.toString().isEmpty())
        return original.toString();
    const QString path = ExporterValues::plainText(attachment.value(QStringLiteral("storage_path")));
    if (!path.isEmpty()) {
        const QString last = path.section(QLatin1Char('/'), -1);
        if (!last.isEmpty())
            return last;
    }
    return std::nullopt;
}

// A file picked but not yet stored counts as attached. A registered entry counts only if a name
// can be found for it, so an entry without a usable name or path is treated as no attachment.
bool DocumentsStep::isAttached(ExportDocumentType type, const ReadinessDocumentFiles &files)
{
    if (files.pending.contains(type))
        return true;
    const auto registered = files.registered.constFind(type);
    return registered != files.registered.cend() && existingFilename(*registered).has_value();
}

// A reference input with an attach button inside it and, when there is a file, the file's name
// underneath. Object names are derived from the type's text, giving each document its own pair
// ending in "Field" and "Attach".
DocumentReferenceField::DocumentReferenceField(ExportDocumentType type, ReadinessText *reference,
                                               const ReadinessDocumentFiles &files,
                                               std::function<void(ExportDocumentType)> pick, QWidget *parent)
    : ReadinessField(reference, ExportDocumentTypes::text(type) + QStringLiteral("Field"), documentLook(type).label,
                     documentLook(type).icon, documentLook(type).hint, parent)
{
    const bool attached = DocumentsStep::isAttached(type, files);
    setProperty("attached", attached);
    // Added at the trailing end, because the base class has already put the type's icon at the
    // leading one. The same action serves to attach and to replace; only icon and tooltip tell
    // them apart.
    QAction *attach = m_edit->addAction(
        attached ? ShellIcon::icon(QStringLiteral("check_circle"), 20, QColor::fromRgba(AppTheme::Palette::green700))
                 : ShellIcon::icon(QStringLiteral("attachment"), 20, QColor::fromRgba(AppTheme::Palette::slate500)),
        QLineEdit::TrailingPosition);
    attach->setObjectName(ExportDocumentTypes::text(type) + QStringLiteral("Attach"));
    attach->setToolTip(attached ? QStringLiteral("Replace attachment") : QStringLiteral("Attach document"));
    QObject::connect(attach, &QAction::triggered, this, [pick, type] {
        // Calling an empty std::function throws, so a field built without a picker simply ignores
        // the click.
        if (pick)
            pick(type);
    });
    if (!attached)
        return;
    const auto pending = files.pending.constFind(type);
    const auto registered = files.registered.constFind(type);
    const std::optional<QString> storedName =
        registered != files.registered.cend() ? DocumentsStep::existingFilename(*registered) : std::nullopt;
    // A pending file takes precedence over a stored one, so after picking a replacement the user
    // sees the new name. Only the last part of its path is shown. As `attached` is true here, one
    // of the two sources has an entry.
    const QString shown = pending != files.pending.cend() ? pending->section(QLatin1Char('/'), -1) : storedName.value_or(QString());
    QLabel *name =
        Kit::text(shown, {12, 700, QColor::fromRgba(AppTheme::Palette::green700)}, this, Kit::TextLook::bodyLine);
    name->setObjectName(QStringLiteral("attachedFileName"));
    name->setToolTip(shown);
    // `layout()` is the column installed by the base constructor, so the name lands directly below
    // the input.
    layout()->addWidget(name);
}

// Each reference is matched by position with the required document types, so the array must follow
// that fixed order.
DocumentsStep::DocumentsStep(const std::array<ReadinessText *, 4> &references, const ReadinessDocumentFiles &files,
                             std::function<void(ExportDocumentType)> pick, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentsStep"));
    auto *column = readinessColumn(this, 14);
    for (std::size_t i = 0; i < references.size(); ++i)
        column->addWidget(new DocumentReferenceField(ExportDocumentTypes::kReadinessRequired.at(i), references.at(i), files,
                                                     pick, this));
}

// Offers the quality control actions for the consignment. The buttons are enabled or disabled
// once, from `submitting`, so a toolbar made during a submit has to be replaced to become usable
// again.
DocumentStepQcToolbar::DocumentStepQcToolbar(AppState &state, const QString &consignmentId, bool submitting,
                                             QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("documentStepQcToolbar"));
    auto *column = readinessColumn(this, 10);
    m_buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    m_buttons->setSpacing(12);
    QPushButton *psi = Kit::secondaryButton(QStringLiteral("Record pre-shipment inspection (PSI)"), this);
    psi->setObjectName(QStringLiteral("recordPsiButton"));
    psi->setIcon(ShellIcon::icon(QStringLiteral("verified_user"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    QPushButton *history = Kit::textButton(QStringLiteral("View QC history"), this);
    history->setObjectName(QStringLiteral("qcHistoryButton"));
    history->setIcon(ShellIcon::icon(QStringLiteral("history"), 18, QColor::fromRgba(AppTheme::Palette::green700)));
    psi->setEnabled(!submitting);
    history->setEnabled(!submitting);
    // Narrow enough to let the toolbar learn its real width; arrange() then stacks them.
    psi->setMinimumWidth(1);
    history->setMinimumWidth(1);
    // The long caption fits a phone's width at the size of the card's other small texts.
    psi->setStyleSheet(QStringLiteral("font-size: 13px;"));
    history->setStyleSheet(QStringLiteral("font-size: 13px;"));
    m_buttons->addWidget(psi);
    m_buttons->addWidget(history);
    // Takes up the spare width, which keeps the two buttons together at the left when they are
    // side by side.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
    QLabel *note = Kit::text(QStringLiteral("Warehouses with PSI required cannot submit readiness until a psi_pass "
                                            "event exists."),
                             {12, 400, QColor::fromRgba(AppTheme::Palette::slate500)}, this, Kit::TextLook::body);
    note->setObjectName(QStringLiteral("psiNote"));
    AppTheme::setVerbatim(note); // names the event kind as the backend records it
    column->addWidget(note);
    // Captured as a pointer because the handlers run long after the constructor; the AppState
    // therefore has to outlive the toolbar.
    AppState *app = &state;
    QPointer<DocumentStepQcToolbar> self(this);
    QObject::connect(psi, &QPushButton::clicked, this, [self, app, consignmentId] {
        // The sheet is opened with "psi_pass" as its event kind, the same name the note above the
        // handlers uses. The subject carries just the consignment, leaving its two other parts
        // empty.
        if (self)
            showExporterQualityEventSheet(self, *app, QualityEventSubject{consignmentId, std::nullopt, std::nullopt},
                                          QStringLiteral("psi_pass"));
    });
    QObject::connect(history, &QPushButton::clicked, this, [self, app, consignmentId] {
        if (self)
            showExporterQualityHistory(self, *app, QStringLiteral("QC history \u00B7 consignment"),
                                       QualityEventSubject{consignmentId, std::nullopt, std::nullopt});
    });
    // Needs `m_buttons`, so it comes after the layout is made. Later calls come from
    // `resizeEvent`.
    arrange();
}

void DocumentStepQcToolbar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Side by side, unless a narrow space on a small window: then stacked at full width.
void DocumentStepQcToolbar::arrange()
{
    // Both conditions are needed. At 400 px the buttons stack in a small window but stay in a row
    // on a desktop-sized one; at 520 px or more they are always in a row.
    const bool stacked = width() < 520 && !DesktopModalHelper::isDesktop(this);
    const QBoxLayout::Direction direction = stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    // Changing the direction triggers a new layout pass, which can resize the toolbar and lead
    // back here. Returning when nothing changes keeps that from repeating and leaves ordinary
    // resizes cheap.
    if (m_buttons->direction() == direction)
        return;
    m_buttons->setDirection(direction);
    setProperty("stacked", stacked);
}

// Sums up what is about to be submitted. The texts are read once and not followed, so this step
// has to be built after the editing is done, as happens when the user moves on to it.
ReadinessConfirmStep::ReadinessConfirmStep(const std::optional<ConsignmentRecord> &consignment,
                                           const std::array<ReadinessText *, 9> &texts, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("readinessConfirmStep"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(AppTheme::sheet(QStringLiteral("QFrame#readinessConfirmStep { background: %slate50; border: 1px solid %slate200; "
                                 "border-radius: 12px; }")));
    auto *column = Kit::column(this, {14, 12, 14, 12}, 4);
    // With no record yet, an empty one is used, so the buyer and grade rows show the dash instead
    // of the step needing a separate loading state.
    const ConsignmentRecord record = consignment.value_or(ConsignmentRecord());
    column->addWidget(new ReadinessReviewRow(QStringLiteral("Buyer"), readinessValue(record, "buyer_organization_name"), this));
    column->addWidget(new ReadinessReviewRow(QStringLiteral("Grade"), readinessValue(record, "coffee_grade"), this));
    column->addWidget(new ReadinessReviewRow(
        QStringLiteral("Quantity"),
        ConsignmentFormats::quantity(record.value(QStringLiteral("contracted_quantity_kg"))) + QStringLiteral(" kg"), this));
    column->addWidget(readinessDivider(this));
    // Positions 0 to 4 of `texts` are the shipping fields. Trimming makes an entry of only spaces
    // appear as the dash, that is, as not filled in.
    for (std::size_t i = 0; i < 5; ++i)
        column->addWidget(new ReadinessReviewRow(shippingLabels().at(qsizetype(i)), texts.at(i)->text().trimmed(), this));
    column->addWidget(readinessDivider(this));
    // Document references follow the shipping fields, hence the offset of 5: `i` = 2 takes the
    // third required type and `texts[7]`, the origin reference.
    for (std::size_t i = 0; i < 4; ++i)
        column->addWidget(new ReadinessReviewRow(documentLook(ExportDocumentTypes::kReadinessRequired.at(i)).confirmLabel,
                                                 texts.at(5 + i)->text().trimmed(), this));
}
