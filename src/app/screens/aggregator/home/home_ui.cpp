#include "screens/aggregator/home/home_ui.h"

#include "theme/app_theme.h"
#include "widgets/measured_label.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace HomeUi {

QFrame *card(QWidget *parent, QBoxLayout **layout, const QColor &fill, const QColor &border, int padding)
{
    auto *frame = new QFrame(parent);
    // Styled by a property, so that a card keeps its look under the name a screen gives it.
    frame->setProperty("homeCard", true);
    frame->setStyleSheet(QStringLiteral("QFrame[homeCard=\"true\"] { background: %1; border: 1px solid %2; border-radius: 12px; }")
                             .arg(fill.name(), border.name()));
    auto *box = new QVBoxLayout(frame);
    box->setContentsMargins(padding, padding, padding, padding);
    box->setSpacing(8);
    if (layout)
        *layout = box;
    return frame;
}

QLabel *text(const QString &content, int pixelSize, const QColor &color, bool bold, QWidget *parent)
{
    auto *label = new MeasuredLabel(content, parent);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
                             .arg(color.name())
                             .arg(pixelSize)
                             .arg(bold ? 700 : 400));
    return label;
}

QWidget *detailRow(const QString &label, const QString &value, QWidget *parent, const QColor &valueColor)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 2);
    QLabel *left = text(label, 13, kMuted, false, row);
    QLabel *right = text(value, 13, valueColor, true, row);
    right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->setObjectName(QStringLiteral("detailValue"));
    h->addWidget(left, 1);
    h->addWidget(right, 1);
    return row;
}

QPushButton *button(const QString &text, ButtonKind kind, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    // Sized by its own padding, not by the application's tall default buttons.
    const QString base = QStringLiteral(" min-height: 34px; max-height: 34px; border-radius: 8px; padding: 0px 14px; font-size: 13px; font-weight: 600; }");
    switch (kind) {
    case ButtonKind::filled:
        b->setStyleSheet(QStringLiteral("QPushButton { background: #15803D; color: white; border: none;") + base
                         + QStringLiteral(" QPushButton:hover { background: #166534; } QPushButton:disabled { background: #94A3B8; }"));
        break;
    case ButtonKind::outlined:
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: #15803D; border: 1px solid #15803D;") + base
                         + QStringLiteral(" QPushButton:hover { background: #F0FDF4; }"
                                          " QPushButton:disabled { background: white; color: #94A3B8; border-color: #CBD5E1; }"));
        break;
    case ButtonKind::danger:
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;")
                             .arg(AppTheme::cssColor(AppTheme::Color::dangerText), AppTheme::cssColor(AppTheme::Color::error)) + base
                         + QStringLiteral(" QPushButton:hover { background: #FEF2F2; }"
                                          " QPushButton:disabled { background: white; color: #94A3B8; border-color: #CBD5E1; }"));
        break;
    }
    return b;
}

namespace {

// Runs its action when the left button is released over the widget it watches.
class HomeTapFilter : public QObject
{
public:
    HomeTapFilter(QWidget *target, std::function<void()> onTap)
        : QObject(target)
        , m_onTap(std::move(onTap))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            auto *widget = static_cast<QWidget *>(watched);
            if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
                m_onTap();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

void makeTappable(QWidget *widget, std::function<void()> onTap)
{
    widget->setCursor(Qt::PointingHandCursor);
    widget->setProperty("homeTappable", true);
    widget->installEventFilter(new HomeTapFilter(widget, std::move(onTap)));
}

void clearLayout(QBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide(); // gone from sight now, deleted once control returns to the loop
            w->deleteLater();
        }
        delete item;
    }
}

} // namespace HomeUi
