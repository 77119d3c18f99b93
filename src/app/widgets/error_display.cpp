/*
 * Builds a static page for display failures: a painted mark above a title and a hint, centred in a
 * column. The constructor does all the work, and the page keeps no state of its own.
 */
#include "widgets/error_display.h"

#include "theme/app_theme.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace {

// Paints the mark by hand at a fixed 88 by 88 px, so it needs no image or icon font.
class ErrorMarkWidget : public QWidget
{
public:
    explicit ErrorMarkWidget(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(88, 88);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xEB, 0xEE));
        p.drawEllipse(rect());
        // An inset of 24 px on each side leaves a ring 40 px across, centred at (44, 44). The
        // stroke of the exclamation mark then runs from y 34 to 47, and its dot sits at y 54.
        const QRectF ring = QRectF(rect()).adjusted(24, 24, -24, -24);
        QPen pen(QColor(0xD3, 0x2F, 0x2F), 4);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        const QPointF c = ring.center();
        p.drawLine(QPointF(c.x(), c.y() - 10), QPointF(c.x(), c.y() + 3));
        // A point is drawn as wide as the pen, so this gives a 4 px dot.
        p.drawPoint(QPointF(c.x(), c.y() + 10));
    }
};

} // namespace

ErrorDisplay::ErrorDisplay(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("errorDisplay"));
    // A plain child widget does not fill its background by default. With this set, Qt fills it
    // with the palette's Window colour, which is made white below.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(16);
    layout->addWidget(new ErrorMarkWidget(this), 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("Something Went Wrong"), this);
    title->setObjectName(QStringLiteral("errorDisplayTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    bold = AppTheme::scaledFont(bold, 1.3);
    title->setFont(bold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    auto *text = new QLabel(
        QStringLiteral("An unexpected display issue occurred. Please restart or try navigating back."), this);
    text->setObjectName(QStringLiteral("errorDisplayText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: #757575;"));
    layout->addWidget(text);
}
