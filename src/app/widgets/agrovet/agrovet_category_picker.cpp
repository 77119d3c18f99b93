/*
 * Draws a two-column grid of category tiles with a heading, a count line and an error line. A
 * click on a tile or on one of the two header buttons builds a new set and passes it through
 * report to the owner's callback, leaving m_selected as it was. The display changes when the owner
 * calls setSelected or setErrorText, which store the value and run render. Render is the one place
 * that brings tiles, heading, count and error into line with the stored state.
 */
#include "widgets/agrovet/agrovet_category_picker.h"

#include "domain/agrovet_category_utils.h"
#include "theme/app_theme.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/shell/shell_icon.h"
#include "widgets/toast_widget.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr QRgb kPickerGreen = 0xFF15803D;
constexpr QRgb kPickerGreenFill = 0xFFF0FDF4;
constexpr QRgb kPickerGreenBorder = 0xFF86EFAC;
constexpr QRgb kPickerNeutralFill = 0xFFF8FAFC;
constexpr QRgb kPickerNeutralBorder = 0xFFE2E8F0;
constexpr QRgb kPickerErrorBorder = 0xFFFCA5A5;
constexpr QRgb kPickerRed = 0xFFDC2626;
constexpr QRgb kPickerSlate = 0xFF64748B;
constexpr QRgb kPickerDark = 0xFF0F172A;

} // namespace

AgrovetCategoryTile::AgrovetCategoryTile(const QString &category, QWidget *parent)
    : QAbstractButton(parent)
    , m_category(category)
{
    setObjectName(QStringLiteral("categoryTile"));
    setProperty("category", category);
    setCursor(Qt::PointingHandCursor);
    setToolTip(category);
    setAccessibleName(category);
    // Tiles share the width of the grid but keep the 56 px height of sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    setFont(font);
}

void AgrovetCategoryTile::setSelectedLook(bool selected)
{
    m_selected = selected;
    setProperty("selected", selected);
    update();
}

void AgrovetCategoryTile::setErrorLook(bool error)
{
    m_error = error;
    update();
}

QString AgrovetCategoryTile::shownLabel() const
{
    // What is left of the width after margin 12, icon 24, gaps 10 and 10, mark 20 and margin 12,
    // together 88: a 200 px tile leaves 112 px for text. The floor of 20 keeps the width positive
    // on a very narrow tile. It must match textBox in paintEvent.
    const int textWidth = qMax(20, width() - 12 - 24 - 10 - 10 - 20 - 12);
    return ToastWidget::elideToLines(m_category, font(), textWidth, 2);
}

void AgrovetCategoryTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the 1.5 pen, so the border isn't clipped at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    // Selection wins over error: a selected tile keeps its green border while the picker is in
    // error, and only the unselected ones turn red.
    QRgb border = m_selected ? kPickerGreenBorder : (m_error ? kPickerErrorBorder : kPickerNeutralBorder);
    painter.setPen(QPen(QColor::fromRgba(border), 1.5));
    painter.setBrush(QColor::fromRgba(m_selected ? kPickerGreenFill : kPickerNeutralFill));
    painter.drawRoundedRect(box, 12, 12);

    const QColor accent = QColor::fromRgba(m_selected ? kPickerGreen : kPickerSlate);
    const QRectF iconBox(12, (height() - 24) / 2.0, 24, 24);
    ShellIcon::paint(painter, iconBox, AgrovetCategoryUtils::iconFor(m_category), accent);

    const QRectF markBox(width() - 12 - 20, (height() - 20) / 2.0, 20, 20);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kPickerGreen));
        painter.drawEllipse(markBox);
        QPainterPath tick;
        // Within the 20 px mark the tick runs from (5.5, 10.5) down to (8.8, 14) and up to (15,
        // 6.5).
        tick.moveTo(markBox.left() + 5.5, markBox.center().y() + 0.5);
        tick.lineTo(markBox.left() + 8.8, markBox.bottom() - 6);
        tick.lineTo(markBox.right() - 5, markBox.top() + 6.5);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        // The circle is drawn 1 px smaller on each side so that its pen stays within the mark's
        // box.
        painter.setPen(QPen(QColor::fromRgba(kPickerNeutralBorder).darker(115), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(markBox.adjusted(1, 1, -1, -1));
    }

    painter.setPen(QColor::fromRgba(m_selected ? kPickerGreen : kPickerDark));
    painter.setFont(font());
    // On a 200 px tile the icon ends at 36 and the mark starts at 168, so the text runs from 46
    // for 112 px, the same width shownLabel cuts to. Change both together, or the label overflows
    // or is cut too early.
    const QRectF textBox(iconBox.right() + 10, 4, markBox.left() - 10 - iconBox.right() - 10, height() - 8);
    // The flags don't ask for word wrap, so a second line depends on a break already in the
    // string.
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, shownLabel());
}

AgrovetCategoryPicker::AgrovetCategoryPicker(QSet<QString> selected, ChangeCallback onChanged, QStringList options,
                                             std::optional<QString> errorText, QWidget *parent)
    : QWidget(parent)
    , m_selected(std::move(selected))
    , m_onChanged(std::move(onChanged))
    , m_options(std::move(options))
    , m_error(std::move(errorText))
{
    setObjectName(QStringLiteral("agrovetCategoryPicker"));
    auto *column = Kit::column(this, {0, 0, 0, 0}, 6);

    auto *header = Kit::row(nullptr, 4);
    m_heading = new QLabel(QStringLiteral("Eligible product categories"), this);
    m_heading->setObjectName(QStringLiteral("categoryHeading"));
    header->addWidget(m_heading, 1);
    auto *selectAll = new QPushButton(QStringLiteral("Select all"), this);
    selectAll->setObjectName(QStringLiteral("categorySelectAll"));
    AppTheme::setRole(selectAll, AppTheme::Role::textButton);
    // Reports exactly the offered options, so a selected category that isn't offered drops out.
    connect(selectAll, &QPushButton::clicked, this, [this] { report(QSet<QString>(m_options.begin(), m_options.end())); });
    header->addWidget(selectAll);
    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    clear->setObjectName(QStringLiteral("categoryClear"));
    AppTheme::setRole(clear, AppTheme::Role::textButton);
    connect(clear, &QPushButton::clicked, this, [this] { report({}); });
    header->addWidget(clear);
    column->addLayout(header);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("categoryCount"));
    m_count->setWordWrap(true);
    m_count->setStyleSheet(QStringLiteral("QLabel { color: #64748B; font-size: 12px; }"));
    column->addWidget(m_count);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    for (qsizetype i = 0; i < m_options.size(); ++i) {
        auto *tile = new AgrovetCategoryTile(m_options.at(i), this);
        const QString option = m_options.at(i);
        // The option is captured by value, since the handler runs long after the loop. It toggles
        // a copy of the set; m_selected stays untouched, so the tiles keep showing what the owner
        // last confirmed.
        connect(tile, &QAbstractButton::clicked, this, [this, option] {
            QSet<QString> next = m_selected;
            if (next.contains(option))
                next.remove(option);
            else
                next.insert(option);
            report(next);
        });
        // Fills the grid row by row: index 3 lands in row 1, column 1.
        grid->addWidget(tile, int(i / 2), int(i % 2));
        m_tiles.append(tile);
    }
    // Equal stretch shares spare width evenly between the columns.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    column->addLayout(grid);

    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("categoryError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("QLabel { color: #DC2626; font-size: 12px; }"));
    column->addWidget(m_errorLabel);
    // Must come last, since render uses the labels and all the tiles.
    render();
}

QString AgrovetCategoryPicker::countLine(int selected, int offered)
{
    return QString::number(selected) + QStringLiteral(" of ") + QString::number(offered)
           + QStringLiteral(" selected · Duvevor can only use cooperative credit on products in these catalog sections.");
}

// Doesn't call the change callback, so an owner may call it from inside that callback without a
// loop.
void AgrovetCategoryPicker::setSelected(const QSet<QString> &selected)
{
    m_selected = selected;
    render();
}

void AgrovetCategoryPicker::setErrorText(const std::optional<QString> &errorText)
{
    m_error = errorText;
    render();
}

void AgrovetCategoryPicker::report(const QSet<QString> &selection)
{
    // An empty std::function throws when called, so a picker without a callback ignores clicks.
    // The selection passed on is never m_selected itself, so the owner may replace that during the
    // call.
    if (m_onChanged)
        m_onChanged(selection);
}

void AgrovetCategoryPicker::render()
{
    // Having a value is what counts: even an empty error text turns the heading red and shows the
    // error label.
    const bool inError = m_error.has_value();
    m_heading->setStyleSheet(QStringLiteral("QLabel { font-size: 14px; font-weight: 600; color: %1; }")
                                 .arg(QColor::fromRgba(inError ? kPickerRed : kPickerDark).name()));
    m_heading->setProperty("inError", inError);
    // Each tile gets both looks every time, so nothing from an earlier state lingers. as_const
    // keeps the loop from detaching the list.
    for (AgrovetCategoryTile *tile : std::as_const(m_tiles)) {
        tile->setSelectedLook(m_selected.contains(tile->category()));
        tile->setErrorLook(inError);
    }
    m_count->setText(countLine(int(m_selected.size()), int(m_options.size())));
    m_errorLabel->setVisible(inError);
    m_errorLabel->setText(m_error.value_or(QString()));
}
