#include "screens/aggregator/readiness/readiness_panels.h"

#include "l10n/l10n.h"
#include "screens/aggregator/policy/policy_ui.h"
#include "services/coffee_product_form.h"
#include "theme/app_theme.h"
#include "widgets/app_icon.h"
#include "widgets/busy_spinner.h"
#include "widgets/button_caption.h"
#include "widgets/flow_layout.h"
#include "widgets/notice_space.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QEvent>
#include <QtCore/QPropertyAnimation>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr QRgb kPanelOutline = 0xFFE2E8F0;
constexpr QRgb kPanelOutlineOpen = 0xFF15803D;
constexpr QRgb kPanelText = 0xFF0F172A;
constexpr QRgb kPanelMuted = 0xFF64748B;
constexpr QRgb kPanelGrey = 0xFF94A3B8;
constexpr int kPanelAnimationMs = 250;

QColor readinessTint(QRgb colour)
{
    QColor tint = QColor::fromRgba(colour);
    tint.setAlphaF(0.10);
    return tint;
}

QLabel *readinessText(const QString &text, int size, int weight, QRgb colour, QWidget *parent, const QString &name = {})
{
    QLabel *label = PolicyUi::label(text, size, weight, colour, parent);
    label->setWordWrap(true);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

void readinessClear(QLayout *layout)
{
    PolicyUi::clearLayout(layout);
}

QFrame *readinessDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E2E8F0; border: none;"));
    return line;
}

void readinessPaintOutline(QWidget *widget, QRgb colour, qreal width, qreal radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgba(colour), width));
    painter.setBrush(Qt::white);
    const qreal inset = width / 2.0;
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(inset, inset, -inset, -inset), radius, radius);
}

// A switch line: the title with an optional second line at the left, the switch at the right.
QWidget *readinessSwitchLine(const QString &title, const QString &line, ReadinessSwitch *toggle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(readinessText(title, 14, 600, kPanelText, row));
    if (!line.isEmpty())
        texts->addWidget(readinessText(line, 12, 400, kPanelMuted, row));
    layout->addLayout(texts, 1);
    toggle->setParent(row);
    layout->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}

QPushButton *readinessTextButton(const QString &caption, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(buttonCaption(caption), parent);
    button->setObjectName(name);
    button->setProperty("kvRole", QStringLiteral("text"));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One line of text cut with an ellipsis when it does not fit.
class ReadinessElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width()));
    }
};

} // namespace

namespace ReadinessUi {

QLabel *statusPill(const ReadinessRules::Pill &pill, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QStringLiteral("readinessPill"));
    setPill(label, pill);
    return label;
}

void setPill(QLabel *label, const ReadinessRules::Pill &pill)
{
    const QRgb colour = ReadinessRules::statusColour(pill.status);
    label->setText(pill.text);
    label->setProperty("kvStatus", int(pill.status));
    QColor fill = readinessTint(colour);
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 26); border-radius: 10px;"
                                        " padding: 3px 10px; font-size: 11px; font-weight: 700; }")
                             .arg(AppTheme::readableOn(QColor::fromRgba(colour), QColor(fill.red(), fill.green(), fill.blue(), 26)).name())
                             .arg(fill.red())
                             .arg(fill.green())
                             .arg(fill.blue()));
}

void setBadge(QLabel *badge, const QString &icon, QRgb colour, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(readinessTint(colour));
        painter.drawEllipse(QRectF(0, 0, size, size));
        const qreal iconSize = size * 0.55;
        AppIcon::paint(painter, QRectF((size - iconSize) / 2, (size - iconSize) / 2, iconSize, iconSize), icon,
                       QColor::fromRgba(colour));
    }
    badge->setPixmap(pixmap);
    badge->setFixedSize(size, size);
    badge->setProperty("kvIcon", icon);
    badge->setProperty("kvColour", QColor::fromRgba(colour).name());
}

QLabel *badge(const QString &icon, QRgb colour, QWidget *parent, int size)
{
    auto *label = new QLabel(parent);
    setBadge(label, icon, colour, size);
    return label;
}

QWidget *sectionHeader(const QString &title, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("readinessSection"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 12, 0, 4);
    column->setSpacing(6);
    QLabel *label = PolicyUi::label(title, 12, 800, kPanelMuted, box);
    label->setObjectName(QStringLiteral("readinessSectionTitle"));
    column->addWidget(label);
    column->addWidget(readinessDivider(box));
    return box;
}

} // namespace ReadinessUi

// ---- ReadinessSwitch ----

ReadinessSwitch::ReadinessSwitch(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setFixedSize(44, 24);
    setCursor(Qt::PointingHandCursor);
}

void ReadinessSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor track = isChecked() ? QColor::fromRgba(kPanelOutlineOpen) : QColor(0xCB, 0xD5, 0xE1);
    if (!isEnabled())
        track.setAlphaF(0.4);
    painter.setBrush(track);
    painter.drawRoundedRect(rect(), 12, 12);
    painter.setBrush(Qt::white);
    const int x = isChecked() ? width() - 22 : 2;
    painter.drawEllipse(QRect(x, 2, 20, 20));
}

// ---- ReadinessTapArea ----

ReadinessTapArea::ReadinessTapArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readinessPanelHeader"));
}

void ReadinessTapArea::tap()
{
    if (onTap)
        onTap();
}

void ReadinessTapArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tap();
}

// ---- ControlPanel ----

ControlPanel::ControlPanel(const QString &objectName, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(objectName);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(2, 2, 2, 2);
    m_column->setSpacing(0);

    m_header = new ReadinessTapArea(this);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(0);
    m_leading = new QLabel(m_header);
    row->addWidget(m_leading, 0, Qt::AlignVCenter);
    row->addSpacing(16);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = readinessText(QString(), 15, 700, kPanelText, m_header, QStringLiteral("readinessPanelTitle"));
    m_subtitle = readinessText(QString(), 13, 400, kPanelMuted, m_header, QStringLiteral("readinessPanelSubtitle"));
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    row->addSpacing(8);
    m_trailing = new QHBoxLayout;
    m_trailing->setSpacing(6);
    row->addLayout(m_trailing);
    m_column->addWidget(m_header);

    m_divider = readinessDivider(this);
    m_divider->hide();
    m_column->addWidget(m_divider);

    m_animation = new QPropertyAnimation(this, "maximumHeight", this);
    m_animation->setDuration(kPanelAnimationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QPropertyAnimation::finished, this, [this] {
        if (!m_expanded) {
            if (m_body)
                m_body->hide();
            m_divider->hide();
        }
        setMaximumHeight(QWIDGETSIZE_MAX);
    });
}

void ControlPanel::setLeading(const QString &icon, QRgb colour)
{
    ReadinessUi::setBadge(m_leading, icon, colour);
}

void ControlPanel::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ControlPanel::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
}

void ControlPanel::setTrailing(const std::optional<ReadinessRules::Pill> &pill, const QString &icon, QRgb iconColour)
{
    readinessClear(m_trailing);
    m_pill = nullptr;
    if (pill) {
        m_pill = ReadinessUi::statusPill(*pill, m_header);
        m_trailing->addWidget(m_pill, 0, Qt::AlignVCenter);
    }
    if (!icon.isEmpty()) {
        QLabel *mark = AppIcon::label(icon, 22, QColor::fromRgba(iconColour), m_header);
        mark->setObjectName(QStringLiteral("readinessPanelTrailingIcon"));
        m_trailing->addWidget(mark, 0, Qt::AlignVCenter);
    }
}

void ControlPanel::setBody(QWidget *body)
{
    if (m_body)
        m_body->deleteLater();
    m_body = body;
    if (!m_body)
        return;
    m_body->setParent(this);
    m_body->setVisible(m_expanded);
    m_divider->setVisible(m_expanded);
    m_column->addWidget(m_body);
}

int ControlPanel::collapsedHeight() const
{
    const QMargins margins = m_column->contentsMargins();
    return m_header->sizeHint().height() + margins.top() + margins.bottom();
}

void ControlPanel::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    update();
    if (!m_body)
        return;
    m_animation->stop();
    const int from = isVisible() ? height() : collapsedHeight();
    if (expanded) {
        m_divider->show();
        m_body->show();
    }
    if (!isVisible()) {
        if (!expanded) {
            m_body->hide();
            m_divider->hide();
        }
        return;
    }
    const int to = expanded ? sizeHint().height() : collapsedHeight();
    m_animation->setStartValue(from);
    m_animation->setEndValue(to);
    m_animation->start();
}

void ControlPanel::setOnTap(std::function<void()> onTap)
{
    m_header->onTap = std::move(onTap);
    m_header->setCursor(m_header->onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ControlPanel::paintEvent(QPaintEvent *)
{
    readinessPaintOutline(this, m_expanded ? kPanelOutlineOpen : kPanelOutline, m_expanded ? 1.8 : 1.2, 16);
}

// ---- ReadinessIndicator ----

ReadinessIndicator::ReadinessIndicator(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readinessIndicator"));
    setFixedSize(80, 80);
    NoticeSpace::markRead(this);
}

void ReadinessIndicator::setScore(double score)
{
    m_score = score;
    setAccessibleName(percentText() + QLatin1Char(' ') + m_caption);
    update();
}

void ReadinessIndicator::setCaption(const QString &caption, bool warning)
{
    m_caption = caption;
    m_captionWarns = warning;
    setAccessibleName(percentText() + QLatin1Char(' ') + m_caption);
    update();
}

void ReadinessIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    painter.setPen(QPen(QColor(0x1E, 0x3D, 0x2B), 8));
    painter.drawEllipse(ring);
    // A ring whose caption warns (the checks pass but no coffee form takes coffee in) is not
    // drawn in the green of a ready facility.
    painter.setPen(QPen(QColor::fromRgba(m_captionWarns ? ReadinessRules::kSetUpAmber : ReadinessRules::kReadyGreen), 8,
                        Qt::SolidLine, Qt::RoundCap));
    const int span = int(-std::clamp(m_score, 0.0, 1.0) * 360 * 16);
    if (span != 0)
        painter.drawArc(ring, 90 * 16, span);
    QFont big = font();
    big.setPixelSize(18);
    big.setWeight(QFont::ExtraBold);
    painter.setFont(big);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 20, width(), 24), Qt::AlignCenter, percentText());
    QFont small = font();
    small.setPixelSize(10);
    small.setWeight(QFont::DemiBold);
    painter.setFont(small);
    painter.setPen(QColor::fromRgba(m_captionWarns ? ReadinessRules::kSetUpAmber : kPanelGrey));
    painter.drawText(QRectF(0, 44, width(), 14), Qt::AlignCenter, m_caption);
}

// ---- ReadinessCheckChip ----

ReadinessCheckChip::ReadinessCheckChip(const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_label(label)
{
    setObjectName(QStringLiteral("readinessCheckChip"));
    QFont chipFont = font();
    chipFont.setPixelSize(12);
    chipFont.setWeight(QFont::DemiBold);
    setFont(chipFont);
    setAccessibleName(label);
    NoticeSpace::markRead(this);
}

void ReadinessCheckChip::setPassed(bool passed)
{
    m_passed = passed;
    update();
}

QSize ReadinessCheckChip::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_label) + 12 + 6 + 8 + 12, 28};
}

void ReadinessCheckChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRgb colour = m_passed ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber;
    QColor tint = QColor::fromRgba(colour);
    tint.setAlphaF(0.15);
    QColor border = QColor::fromRgba(colour);
    border.setAlphaF(0.6);
    painter.setPen(QPen(border, 1));
    painter.setBrush(tint);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(colour));
    painter.drawEllipse(QRectF(12, height() / 2.0 - 3, 6, 6));
    painter.setPen(m_passed ? QColor(Qt::white) : QColor::fromRgba(kPanelGrey));
    painter.drawText(QRectF(26, 0, width() - 26, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
}

// ---- ReadinessHeroCard ----

ReadinessHeroCard::ReadinessHeroCard(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("readinessHeroCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    auto *names = new QVBoxLayout;
    names->setSpacing(6);
    m_eyebrow = PolicyUi::label(QString(), 11, 800, ReadinessRules::kReadyGreen, this);
    m_eyebrow->setObjectName(QStringLiteral("readinessHeroEyebrow"));
    m_name = PolicyUi::label(QString(), 22, 800, 0xFFFFFFFF, this);
    m_name->setObjectName(QStringLiteral("readinessHeroName"));
    m_name->setWordWrap(true);
    names->addWidget(m_eyebrow);
    names->addWidget(m_name);
    names->addStretch(1);
    top->addLayout(names, 1);
    m_indicator = new ReadinessIndicator(this);
    top->addWidget(m_indicator, 0, Qt::AlignTop);
    column->addLayout(top);
    auto *rule = new QFrame(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 30); border: none;"));
    column->addWidget(rule);
    auto *chipsBox = new QWidget(this);
    auto *chips = new FlowLayout(chipsBox, 8, 8);
    chips->setContentsMargins(0, 0, 0, 0);
    for (const char *label : {"Scale", "Printer", "Quality Policy", "Storage", "Packaging"}) {
        auto *chip = new ReadinessCheckChip(QLatin1String(label), chipsBox);
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chipsBox);
}

void ReadinessHeroCard::showValues(const ReadinessRules::ReadinessChecks &checks, const QString &facilityName, bool dryMill,
                                   bool formsReceive)
{
    m_indicator->setCaption(ReadinessRules::readinessCaption(formsReceive), !formsReceive);
    m_eyebrow->setText(ReadinessRules::heroEyebrow(dryMill));
    m_fullName = ReadinessRules::heroFacilityName(facilityName);
    elideName();
    m_indicator->setScore(checks.score());
    m_chips.at(0)->setPassed(checks.scale && checks.calibration);
    m_chips.at(1)->setPassed(checks.printer);
    m_chips.at(2)->setPassed(checks.qualityPolicy);
    m_chips.at(3)->setPassed(checks.storage);
    m_chips.at(4)->setPassed(checks.packaging);
}

ReadinessCheckChip *ReadinessHeroCard::chip(const QString &label) const
{
    for (ReadinessCheckChip *chip : m_chips)
        if (chip->label() == label)
            return chip;
    return nullptr;
}

void ReadinessHeroCard::elideName()
{
    // At most two lines: a longer name is cut with an ellipsis at the end of the second.
    const QFontMetrics metrics(m_name->font());
    const int width = std::max(80, m_name->width());
    QString shown = m_fullName;
    const QRect twoLines(0, 0, width, metrics.lineSpacing() * 2);
    while (shown.size() > 1
           && metrics.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, shown).height() > twoLines.height()) {
        shown.chop(2);
        shown = shown.trimmed() + QStringLiteral("…");
        if (shown.size() > 1)
            shown.chop(1);
    }
    if (shown != m_fullName && !shown.endsWith(QStringLiteral("…")))
        shown += QStringLiteral("…");
    m_name->setText(shown);
    m_name->setToolTip(shown == m_fullName ? QString() : m_fullName);
}

void ReadinessHeroCard::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    elideName();
}

void ReadinessHeroCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor(0x09, 0x17, 0x10));
    gradient.setColorAt(1, QColor(0x13, 0x28, 0x1C));
    QPainterPath path;
    const QRectF box = rect();
    const qreal radius = 24;
    path.moveTo(box.topLeft());
    path.lineTo(box.topRight());
    path.lineTo(box.right(), box.bottom() - radius);
    path.quadTo(box.bottomRight(), QPointF(box.right() - radius, box.bottom()));
    path.lineTo(box.left() + radius, box.bottom());
    path.quadTo(box.bottomLeft(), QPointF(box.left(), box.bottom() - radius));
    path.closeSubpath();
    painter.fillPath(path, gradient);
}

// ---- ScalePanel ----

ScalePanel::ScalePanel(std::function<void()> onToggle, std::function<void()> onPickExpiry, std::function<void()> onSave,
                       QWidget *parent)
    : ControlPanel(QStringLiteral("readinessScalePanel"), parent)
    , m_onPickExpiry(std::move(onPickExpiry))
{
    setTitle(QStringLiteral("Calibrated Scale"));
    setOnTap(std::move(onToggle));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(readinessText(QStringLiteral("Calibrated Scale ID"), 13, 600, kPanelText, body));
    m_identifier = new QLineEdit(body);
    m_identifier->setObjectName(QStringLiteral("readinessScaleIdField"));
    m_identifier->setPlaceholderText(QStringLiteral("e.g. SCALE-01-A"));
    column->addWidget(m_identifier);
    column->addSpacing(4);
    column->addWidget(readinessText(QStringLiteral("Calibration Expiry Date"), 13, 600, kPanelText, body));
    auto *expiryRow = new QHBoxLayout;
    expiryRow->setSpacing(8);
    m_expiry = new QLineEdit(body);
    m_expiry->setObjectName(QStringLiteral("readinessCalibrationField"));
    m_expiry->setPlaceholderText(QStringLiteral("Select calibration date"));
    m_expiry->setReadOnly(true);
    m_expiry->setCursor(Qt::PointingHandCursor);
    m_expiry->installEventFilter(this);
    expiryRow->addWidget(m_expiry, 1);
    m_calendar = new QToolButton(body);
    m_calendar->setObjectName(QStringLiteral("readinessCalendarButton"));
    m_calendar->setIcon(AppIcon::icon(QStringLiteral("calendar"), 20, QColor::fromRgba(kPanelOutlineOpen)));
    m_calendar->setToolTip(QStringLiteral("Select calibration date"));
    m_calendar->setCursor(Qt::PointingHandCursor);
    m_calendar->setAutoRaise(true);
    connect(m_calendar, &QToolButton::clicked, this, [this] {
        if (m_onPickExpiry)
            m_onPickExpiry();
    });
    expiryRow->addWidget(m_calendar);
    column->addLayout(expiryRow);
    column->addSpacing(8);
    m_save = new QPushButton(buttonCaption(QStringLiteral("Save Scale Settings")), body);
    m_save->setObjectName(QStringLiteral("readinessScaleSave"));
    m_save->setStyleSheet(PolicyUi::compactButtonStyle(true));
    connect(m_save, &QPushButton::clicked, this, [onSave = std::move(onSave)] {
        if (onSave)
            onSave();
    });
    column->addWidget(m_save);
    setBody(body);
}

void ScalePanel::showValues(bool identifierValid, bool calibrationValid, bool expanded)
{
    const bool valid = identifierValid && calibrationValid;
    setLeading(QStringLiteral("scale"), valid ? ReadinessRules::kReadyGreen : ReadinessRules::kMissingRed);
    setSubtitle(ReadinessRules::scaleSubtitle(m_identifier->text(), m_expiry->text(), identifierValid));
    setTrailing(ReadinessRules::scalePill(identifierValid, calibrationValid),
                expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"));
    setExpanded(expanded);
}

bool ScalePanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_expiry && event->type() == QEvent::MouseButtonRelease) {
        if (m_onPickExpiry)
            m_onPickExpiry();
        return true;
    }
    return ControlPanel::eventFilter(watched, event);
}

// ---- PrinterPanel ----

PrinterPanel::PrinterPanel(std::function<void()> onToggle, std::function<void(bool)> onLabelPrinterChanged,
                           std::function<void(bool)> onAutoPrintChanged, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessPrinterPanel"), parent)
{
    setTitle(QStringLiteral("Receipt & label printing"));
    setOnTap(std::move(onToggle));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    column->addWidget(readinessText(QStringLiteral("Configure facility print policy here. Pair the physical printer on each "
                                                   "reception PC or tablet under Receive Produce → Printer setup."),
                                    13, 400, kPanelMuted, body));
    m_autoPrint = new ReadinessSwitch;
    m_autoPrint->setObjectName(QStringLiteral("readinessAutoPrintSwitch"));
    column->addWidget(readinessSwitchLine(QStringLiteral("Auto-print intake receipt"),
                                          QStringLiteral("After a successful walk-in intake, print a farmer receipt when this "
                                                         "device has a configured printer."),
                                          m_autoPrint, body));
    m_labelPrinter = new ReadinessSwitch;
    m_labelPrinter->setObjectName(QStringLiteral("readinessLabelPrinterSwitch"));
    column->addWidget(readinessSwitchLine(QStringLiteral("QR label printer operational"),
                                          QStringLiteral("Reserved for bag or lot label workflows."), m_labelPrinter, body));
    // clicked() is the user's move only; showValues() sets the position without a callback.
    connect(m_autoPrint, &QAbstractButton::clicked, this, [onAutoPrintChanged](bool on) {
        if (onAutoPrintChanged)
            onAutoPrintChanged(on);
    });
    connect(m_labelPrinter, &QAbstractButton::clicked, this, [onLabelPrinterChanged](bool on) {
        if (onLabelPrinterChanged)
            onLabelPrinterChanged(on);
    });
    setBody(body);
}

void PrinterPanel::showValues(bool qrLabelPrinterReady, bool intakeReceiptAutoPrint, bool expanded)
{
    setLeading(QStringLiteral("print"), qrLabelPrinterReady ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber);
    setSubtitle(ReadinessRules::printerSubtitle(qrLabelPrinterReady, intakeReceiptAutoPrint));
    setTrailing(ReadinessRules::printerPill(qrLabelPrinterReady),
                expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"));
    m_autoPrint->setChecked(intakeReceiptAutoPrint);
    m_labelPrinter->setChecked(qrLabelPrinterReady);
    setExpanded(expanded);
}

// ---- OperatingCurrencyPanel ----

OperatingCurrencyPanel::OperatingCurrencyPanel(std::function<void()> onToggle, std::function<void(const QString &)> onChanged,
                                               std::function<void()> onSave, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessCurrencyPanel"), parent)
{
    setTitle(QStringLiteral("Operating currency"));
    setLeading(QStringLiteral("payments"), kPanelOutlineOpen);
    setOnTap(std::move(onToggle));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    column->addWidget(readinessText(QStringLiteral("Choose the ISO currency code for this facility. New purchase contracts and "
                                                   "local financial screens use this code. Existing posted amounts keep their "
                                                   "original currency."),
                                    13, 400, kPanelMuted, body));
    column->addWidget(readinessText(QStringLiteral("Currency code"), 13, 600, kPanelText, body));
    m_choice = new QComboBox(body);
    m_choice->setObjectName(QStringLiteral("readinessCurrencyChoice"));
    m_choice->addItems(ReadinessRules::offeredCurrencyCodes());
    // activated, not currentIndexChanged: choosing the entry already shown is a choice too.
    connect(m_choice, &QComboBox::activated, this, [this, onChanged](int index) {
        const QString code = m_choice->itemText(index);
        if (!code.isEmpty() && onChanged)
            onChanged(code);
    });
    column->addWidget(m_choice);
    m_save = new QPushButton(buttonCaption(QStringLiteral("Save currency")), body);
    m_save->setObjectName(QStringLiteral("readinessCurrencySave"));
    m_save->setStyleSheet(PolicyUi::compactButtonStyle(true));
    m_save->setIcon(AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    m_spinner = new BusySpinner(16, Qt::white, m_save);
    m_spinner->move(14, 9);
    m_spinner->hide();
    connect(m_save, &QPushButton::clicked, this, [onSave = std::move(onSave)] {
        if (onSave)
            onSave();
    });
    column->addWidget(m_save, 0, Qt::AlignLeft);
    setBody(body);
}

void OperatingCurrencyPanel::showValues(const QString &code, const QString &storedCode, bool expanded, bool saving)
{
    setSubtitle(ReadinessRules::currencySubtitle(storedCode));
    setTrailing(std::nullopt, expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"));
    m_choice->setCurrentText(ReadinessRules::shownCurrencyCode(code));
    m_choice->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_save->setText(buttonCaption(saving ? QStringLiteral("Saving…") : QStringLiteral("Save currency")));
    m_save->setIcon(saving ? QIcon() : AppIcon::icon(QStringLiteral("check"), 18, Qt::white));
    m_save->setStyleSheet(PolicyUi::compactButtonStyle(true) + (saving ? QStringLiteral("QPushButton { padding-left: 36px; }") : QString()));
    m_spinner->setVisible(saving);
    setExpanded(expanded);
}

// ---- QualityPolicyPanel / AutoLottingPanel ----

QualityPolicyPanel::QualityPolicyPanel(std::function<void()> onEdit, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessQualityPolicyPanel"), parent)
{
    setTitle(QStringLiteral("Facility Intake Quality Policy"));
    setOnTap(std::move(onEdit));
}

void QualityPolicyPanel::showValues(const std::optional<QVariantMap> &policy)
{
    setLeading(QStringLiteral("verified_user"), policy ? ReadinessRules::kReadyGreen : ReadinessRules::kMissingRed);
    setSubtitle(ReadinessRules::qualityPolicySubtitle(policy));
    setTrailing(ReadinessRules::qualityPolicyPill(policy.has_value()), QStringLiteral("edit"));
}

AutoLottingPanel::AutoLottingPanel(std::function<void()> onEdit, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessAutoLottingPanel"), parent)
{
    setTitle(QStringLiteral("Automatic Lotting"));
    setOnTap(std::move(onEdit));
}

void AutoLottingPanel::showValues(const std::optional<QVariantMap> &rule)
{
    const bool on = ReadinessRules::autoLottingOn(rule);
    setLeading(QStringLiteral("auto_awesome"), on ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber);
    setSubtitle(ReadinessRules::autoLottingSubtitle(rule));
    setTrailing(ReadinessRules::autoLottingPill(rule), QStringLiteral("settings"));
}

// ---- CoffeeFormsPanel ----

CoffeeFormsPanel::CoffeeFormsPanel(std::function<void(const QString &, bool)> onSetEnabled,
                                   std::function<void(const QString &)> onActivateDefault,
                                   std::function<void(const QString &)> onActivateBuyerProfile, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessCoffeeFormsPanel"), parent)
    , m_onSetEnabled(std::move(onSetEnabled))
    , m_onActivateDefault(std::move(onActivateDefault))
    , m_onActivateBuyerProfile(std::move(onActivateBuyerProfile))
{
    setTitle(QStringLiteral("Coffee Reception Forms"));
    setLeading(QStringLiteral("coffee"), kPanelOutlineOpen);
    setTrailing(std::nullopt, QStringLiteral("tune"));
    auto *body = new QWidget;
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(16, 8, 16, 8);
    m_rows->setSpacing(0);
    setBody(body);
    setExpanded(true);
}

void CoffeeFormsPanel::showValues(const QList<QVariantMap> &forms)
{
    setSubtitle(ReadinessRules::coffeeFormsSubtitle(forms));
    readinessClear(m_rows);
    QWidget *body = this->body();
    if (forms.isEmpty()) {
        m_rows->addWidget(readinessText(QStringLiteral("Loading Coffee form readiness…"), 13, 400, kPanelMuted, body,
                                        QStringLiteral("readinessCoffeeFormsLoading")));
        return;
    }
    for (const QVariantMap &form : forms) {
        const QString code = ReadinessRules::valueText(form.value(QStringLiteral("product_form")));
        const bool enabled = ReadinessRules::isTrue(form.value(QStringLiteral("enabled")));
        const bool hasPolicy = ReadinessRules::coffeeFormPolicy(form).has_value();
        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("readinessCoffeeFormRow"));
        row->setProperty("kvForm", code);
        auto *rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 8, 0, 8);
        rowColumn->setSpacing(4);
        auto *line = new QHBoxLayout;
        line->setSpacing(12);
        line->addWidget(AppIcon::label(hasPolicy ? QStringLiteral("verified") : QStringLiteral("hourglass"), 20,
                                       QColor::fromRgba(hasPolicy ? ReadinessRules::kReadyGreen : kPanelGrey), row),
                        0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(readinessText(localizedCoffeeProductFormLabel(L10n::current(), code), 14, 600, kPanelText, row,
                                       QStringLiteral("readinessCoffeeFormTitle")));
        texts->addWidget(readinessText(ReadinessRules::coffeeFormRowSubtitle(form), 12, 500,
                                       hasPolicy ? AppTheme::Color::successText : AppTheme::Color::secondaryText, row,
                                       QStringLiteral("readinessCoffeeFormSubtitle")));
        line->addLayout(texts, 1);
        auto *toggle = new ReadinessSwitch(row);
        toggle->setObjectName(QStringLiteral("readinessCoffeeFormSwitch"));
        toggle->setChecked(enabled);
        connect(toggle, &QAbstractButton::clicked, this, [this, code](bool on) {
            if (m_onSetEnabled)
                m_onSetEnabled(code, on);
        });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        rowColumn->addLayout(line);
        if (ReadinessRules::coffeeFormOffersActivation(form)) {
            auto *actions = new QHBoxLayout;
            actions->addStretch(1);
            QPushButton *defaults = readinessTextButton(QStringLiteral("Activate default intake policy"),
                                                        QStringLiteral("readinessActivateDefaultPolicy"), row);
            connect(defaults, &QPushButton::clicked, this, [this, code] {
                if (m_onActivateDefault)
                    m_onActivateDefault(code);
            });
            QPushButton *advanced = readinessTextButton(QStringLiteral("Advanced: server grading"),
                                                        QStringLiteral("readinessActivateBuyerProfile"), row);
            connect(advanced, &QPushButton::clicked, this, [this, code] {
                if (m_onActivateBuyerProfile)
                    m_onActivateBuyerProfile(code);
            });
            actions->addWidget(defaults);
            actions->addWidget(advanced);
            rowColumn->addLayout(actions);
        }
        rowColumn->addWidget(readinessDivider(row));
        m_rows->addWidget(row);
    }
}

// ---- LegacyCoffeeReviewPanel ----

LegacyCoffeeReviewPanel::LegacyCoffeeReviewPanel(std::function<void(const QVariantMap &)> onCorrect, QWidget *parent)
    : ControlPanel(QStringLiteral("readinessLegacyPanel"), parent)
    , m_onCorrect(std::move(onCorrect))
{
    setTitle(QStringLiteral("Legacy Coffee Review"));
    auto *body = new QWidget;
    m_rows = new QVBoxLayout(body);
    m_rows->setContentsMargins(16, 8, 16, 8);
    m_rows->setSpacing(0);
    setBody(body);
}

void LegacyCoffeeReviewPanel::showValues(const QList<QVariantMap> &batches)
{
    const bool pending = !batches.isEmpty();
    setLeading(pending ? QStringLiteral("history") : QStringLiteral("fact_check"),
               pending ? ReadinessRules::kSetUpAmber : ReadinessRules::kReadyGreen);
    setSubtitle(ReadinessRules::legacyReviewSubtitle(batches.size()));
    setTrailing(std::nullopt, pending ? QStringLiteral("warning") : QStringLiteral("verified"),
                pending ? ReadinessRules::kSetUpAmber : ReadinessRules::kReadyGreen);
    readinessClear(m_rows);
    QWidget *body = this->body();
    for (const QVariantMap &batch : batches) {
        auto *row = new QWidget(body);
        row->setObjectName(QStringLiteral("readinessLegacyRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 6, 0, 6);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(readinessText(ReadinessRules::legacyBatchTitle(batch), 14, 600, kPanelText, row,
                                       QStringLiteral("readinessLegacyTitle")));
        texts->addWidget(readinessText(ReadinessRules::legacyBatchSubtitle(batch), 12, 400, kPanelMuted, row,
                                       QStringLiteral("readinessLegacySubtitle")));
        line->addLayout(texts, 1);
        QPushButton *correct = readinessTextButton(QStringLiteral("Correct"), QStringLiteral("readinessLegacyCorrect"), row);
        connect(correct, &QPushButton::clicked, this, [this, batch] {
            if (m_onCorrect)
                m_onCorrect(batch);
        });
        line->addWidget(correct, 0, Qt::AlignVCenter);
        m_rows->addWidget(row);
    }
    setExpanded(pending);
}

// ---- ReadinessFillBar / ReadinessOutlinedCard ----

ReadinessFillBar::ReadinessFillBar(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("readinessFillBar"));
    setFixedHeight(6);
}

void ReadinessFillBar::setFill(double fill)
{
    m_fill = fill;
    update();
}

void ReadinessFillBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xF1, 0xF5, 0xF9));
    painter.drawRoundedRect(rect(), 3, 3);
    if (m_fill <= 0)
        return;
    painter.setBrush(QColor::fromRgba(colour()));
    painter.drawRoundedRect(QRectF(0, 0, width() * m_fill, height()), 3, 3);
}

void ReadinessOutlinedCard::paintEvent(QPaintEvent *)
{
    readinessPaintOutline(this, kPanelOutline, 1.2, 16);
}

// ---- BagTypesPanel ----

BagTypesPanel::BagTypesPanel(std::function<void()> onToggle, std::function<void(const QVariantMap &, bool)> onSetActive,
                             std::function<void(const QVariantMap &)> onEditWeight, std::function<void()> onAdd,
                             QWidget *parent)
    : ReadinessOutlinedCard(parent)
    , m_onSetActive(std::move(onSetActive))
    , m_onEditWeight(std::move(onEditWeight))
    , m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("readinessBagTypesPanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(0);
    m_header = new ReadinessTapArea(this);
    m_header->setCursor(Qt::PointingHandCursor);
    m_header->onTap = std::move(onToggle);
    auto *row = new QHBoxLayout(m_header);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    m_icon = new QLabel(m_header);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(readinessText(QStringLiteral("Standard Bag Types"), 15, 700, kPanelText, m_header,
                                   QStringLiteral("readinessPanelTitle")));
    m_subtitle = readinessText(QString(), 13, 400, kPanelMuted, m_header, QStringLiteral("readinessPanelSubtitle"));
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    m_pill = ReadinessUi::statusPill({QStringLiteral("Set up"), ReadinessRules::Status::setUp}, m_header);
    row->addWidget(m_pill, 0, Qt::AlignVCenter);
    m_arrow = new QLabel(m_header);
    row->addWidget(m_arrow, 0, Qt::AlignVCenter);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyColumn = new QVBoxLayout(m_body);
    m_bodyColumn->setContentsMargins(16, 0, 16, 16);
    m_bodyColumn->setSpacing(8);
    m_body->hide();
    column->addWidget(m_body);
}

void BagTypesPanel::showValues(const QList<QVariantMap> &bagTypes, const std::optional<QString> &loadError, bool expanded)
{
    m_expanded = expanded;
    const bool ready = ReadinessRules::activeBagTypeCount(bagTypes) > 0;
    const QRgb colour = ready ? ReadinessRules::kReadyGreen : ReadinessRules::kSetUpAmber;
    ReadinessUi::setBadge(m_icon, QStringLiteral("inventory"), colour);
    m_subtitle->setText(ReadinessRules::bagTypesSubtitle(bagTypes));
    const ReadinessRules::Pill pill{ready ? QStringLiteral("Ready") : QStringLiteral("Set up"),
                                    ready ? ReadinessRules::Status::ready : ReadinessRules::Status::setUp};
    // The one pill of the header changes in place: a replaced pill stays drawn where it was
    // laid out until its deletion comes round.
    ReadinessUi::setPill(m_pill, pill);
    m_arrow->setPixmap(AppIcon::pixmap(expanded ? QStringLiteral("chevron_up") : QStringLiteral("chevron_down"), 22,
                                       QColor::fromRgba(kPanelMuted)));
    readinessClear(m_bodyColumn);
    m_body->setVisible(expanded);
    if (!expanded)
        return;
    m_bodyColumn->addWidget(readinessText(QStringLiteral("Only active types are available during intake. Bag counts are "
                                                         "calculated from their standard load."),
                                          13, 400, kPanelMuted, m_body));
    // An outlined compact button on a line of its own, at its right end.
    auto addButtonRow = [this](const QString &caption, const QString &name, const std::function<void()> &onPress, bool right) {
        auto *row = new QHBoxLayout;
        auto *button = new QPushButton(buttonCaption(caption), m_body);
        button->setObjectName(name);
        button->setStyleSheet(PolicyUi::compactButtonStyle(false));
        connect(button, &QPushButton::clicked, this, [onPress] {
            if (onPress)
                onPress();
        });
        if (right)
            row->addStretch(1);
        row->addWidget(button);
        if (!right)
            row->addStretch(1);
        m_bodyColumn->addLayout(row);
    };
    addButtonRow(QStringLiteral("Add facility type"), QStringLiteral("readinessAddBagType"), m_onAdd, true);
    if (loadError) {
        // The red of a missing item, deep enough to read on the notice's pale red.
        QLabel *error = readinessText(QStringLiteral("Could not load bag types: ") + *loadError, 13, 500,
                                      AppTheme::readableOn(QColor::fromRgba(ReadinessRules::kMissingRed), QColor(0xFE, 0xF2, 0xF2)).rgba(),
                                      m_body, QStringLiteral("readinessBagTypesError"));
        error->setStyleSheet(error->styleSheet()
                             + QStringLiteral("QLabel { background: #FEF2F2; border: 1px solid #FECACA; border-radius: 10px;"
                                              " padding: 10px; }"));
        m_bodyColumn->addWidget(error);
        return;
    }
    if (bagTypes.isEmpty()) {
        m_bodyColumn->addWidget(readinessText(QStringLiteral("No published bag types are available yet."), 13, 400,
                                              kPanelMuted, m_body, QStringLiteral("readinessBagTypesEmpty")));
        return;
    }
    for (const QVariantMap &bagType : bagTypes) {
        auto *row = new QWidget(m_body);
        row->setObjectName(QStringLiteral("readinessBagTypeRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        auto *weights = new QToolButton(row);
        weights->setObjectName(QStringLiteral("readinessBagTypeWeights"));
        weights->setToolTip(QStringLiteral("Configure bag weights"));
        weights->setIcon(AppIcon::icon(QStringLiteral("tune"), 20, QColor::fromRgba(kPanelOutlineOpen)));
        weights->setCursor(Qt::PointingHandCursor);
        connect(weights, &QToolButton::clicked, this, [this, bagType] {
            if (m_onEditWeight)
                m_onEditWeight(bagType);
        });
        line->addWidget(weights, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(readinessText(ReadinessRules::bagTypeTitle(bagType), 14, 600, kPanelText, row,
                                       QStringLiteral("readinessBagTypeTitle")));
        texts->addWidget(readinessText(ReadinessRules::bagTypeLoadText(bagType), 12, 400, kPanelMuted, row,
                                       QStringLiteral("readinessBagTypeLoad")));
        line->addLayout(texts, 1);
        auto *toggle = new ReadinessSwitch(row);
        toggle->setObjectName(QStringLiteral("readinessBagTypeSwitch"));
        toggle->setChecked(ReadinessRules::isTrue(bagType.value(QStringLiteral("active_at_facility"))));
        connect(toggle, &QAbstractButton::clicked, this, [this, bagType](bool on) {
            if (m_onSetActive)
                m_onSetActive(bagType, on);
        });
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        m_bodyColumn->addWidget(row);
    }
}

// ---- StorageLocationsPanel ----

StorageLocationsPanel::StorageLocationsPanel(std::function<void()> onAdd, std::function<void(const QVariantMap &)> onConfigure,
                                             QWidget *parent)
    : ReadinessOutlinedCard(parent)
    , m_onConfigure(std::move(onConfigure))
{
    setObjectName(QStringLiteral("readinessStoragePanel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(readinessText(QStringLiteral("Active Storage Locations"), 15, 700, kPanelText, this,
                                    QStringLiteral("readinessPanelTitle")),
                      1);
    QPushButton *add = readinessTextButton(QStringLiteral("Add Bin"), QStringLiteral("readinessAddLocation"), this);
    add->setIcon(AppIcon::icon(QStringLiteral("add"), 18, QColor::fromRgba(kPanelOutlineOpen)));
    connect(add, &QPushButton::clicked, this, [onAdd = std::move(onAdd)] {
        if (onAdd)
            onAdd();
    });
    header->addWidget(add);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    column->addLayout(m_rows);
}

void StorageLocationsPanel::showValues(const QList<QVariantMap> &locations)
{
    readinessClear(m_rows);
    if (locations.isEmpty()) {
        QLabel *empty = readinessText(QStringLiteral("No storage locations configured. Add at least one location before "
                                                     "receiving stock."),
                                      13, 400, kPanelMuted, this, QStringLiteral("readinessStorageEmpty"));
        empty->setAlignment(Qt::AlignHCenter);
        m_rows->addWidget(empty);
        return;
    }
    for (const QVariantMap &location : locations) {
        auto *tile = new QWidget(this);
        tile->setObjectName(QStringLiteral("readinessStorageTile"));
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(0, 4, 0, 4);
        tileColumn->setSpacing(6);
        auto *line = new QHBoxLayout;
        line->setSpacing(10);
        line->addWidget(AppIcon::label(QStringLiteral("warehouse"), 20, QColor::fromRgba(kPanelMuted), tile), 0, Qt::AlignVCenter);
        auto *code = new ReadinessElidedLabel(ReadinessRules::storageLocationTitle(location), tile);
        code->setObjectName(QStringLiteral("readinessStorageCode"));
        code->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: #0F172A; }"));
        code->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(code, 1);
        line->addWidget(readinessText(ReadinessRules::storageOccupancyText(location), 12, 500, kPanelMuted, tile,
                                      QStringLiteral("readinessStorageOccupancy")),
                        0, Qt::AlignVCenter);
        auto *configure = new QToolButton(tile);
        configure->setObjectName(QStringLiteral("readinessStorageConfigure"));
        configure->setToolTip(QStringLiteral("Configure storage"));
        configure->setIcon(AppIcon::icon(QStringLiteral("settings"), 20, QColor::fromRgba(kPanelOutlineOpen)));
        configure->setCursor(Qt::PointingHandCursor);
        connect(configure, &QToolButton::clicked, this, [this, location] {
            if (m_onConfigure)
                m_onConfigure(location);
        });
        line->addWidget(configure, 0, Qt::AlignVCenter);
        tileColumn->addLayout(line);
        auto *bar = new ReadinessFillBar(tile);
        bar->setFill(ReadinessRules::storageFill(location));
        tileColumn->addWidget(bar);
        m_rows->addWidget(tile);
    }
}
