#include "screens/agrovet/agrovet_ui.h"

#include "l10n/money_format.h"
#include "services/app_state.h"
#include "theme/app_theme.h"
#include "widgets/measured_label.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace {

QString agrovetUiStyle(int px, int weight, const QColor &color)
{
    return QStringLiteral("QLabel { font-size: %1px; font-weight: %2; color: %3; background: transparent; }")
        .arg(px)
        .arg(weight)
        .arg(color.name());
}

// Shows its full text cut with an ellipsis to the width it is given.
class AgrovetElidedLabel : public QLabel
{
public:
    AgrovetElidedLabel(QString content, QWidget *parent) : QLabel(parent), m_full(std::move(content))
    {
        setToolTip(m_full);
        setMinimumWidth(40);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_full);
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_full;
};

} // namespace

namespace AgrovetUi {

QString textStyle(int px, int weight, const QColor &color)
{
    return agrovetUiStyle(px, weight, color);
}

QLabel *text(const QString &content, int px, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new MeasuredLabel(content, parent);
    label->setWordWrap(true);
    label->setStyleSheet(agrovetUiStyle(px, weight, color));
    return label;
}

QLabel *elidedText(const QString &content, int px, int weight, const QColor &color, QWidget *parent)
{
    auto *label = new AgrovetElidedLabel(content, parent);
    label->setStyleSheet(agrovetUiStyle(px, weight, color));
    return label;
}

QPushButton *primaryButton(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: #15803D; color: white; border: none; border-radius: 12px; padding: 10px 18px;"
        " font-size: 14px; font-weight: 700; min-height: 0px; }"
        "QPushButton:disabled { background: #E2E8F0; color: #64748B; }"));
    return button;
}

QPushButton *outlinedButton(const QString &label, const QColor &color, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setCursor(Qt::PointingHandCursor);
    // The caption in the tone, darkened where the tone is too light to read on white; the
    // border keeps the tone itself.
    button->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2; border-radius: 12px;"
                                         " padding: 9px 16px; font-size: 14px; font-weight: 700; min-height: 0px; }"
                                         "QPushButton:disabled { color: #94A3B8; border-color: #E2E8F0; }")
                              .arg(AppTheme::readableOn(color, Qt::white).name(), color.name()));
    return button;
}

QPushButton *chip(const QString &label, QWidget *parent)
{
    auto *button = new QPushButton(QString(label).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    button->setProperty("label", label);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(32);
    return button;
}

void styleChip(QPushButton *chip, bool selected, const QColor &color)
{
    chip->setProperty("selected", selected);
    // The chip's words read at 4.5:1 in any tone: white on the tone deepened where it is light
    // (a status green or amber), the tone darkened as text on white.
    chip->setStyleSheet(selected ? QStringLiteral("QPushButton { background: %1; color: white; font-weight: 700; border: 1px solid %1;"
                                                  " border-radius: 15px; padding: 0px 14px; min-height: 30px; max-height: 30px; font-size: 13px; }")
                                       .arg(AppTheme::deepenedUnder(Qt::white, color).name())
                                 : QStringLiteral("QPushButton { background: white; color: %1; font-weight: 600; border: 1px solid %2;"
                                                  " border-radius: 15px; padding: 0px 14px; min-height: 30px; max-height: 30px; font-size: 13px; }")
                                       .arg(AppTheme::readableOn(color, Qt::white).name(), color.lighter(160).name()));
}

QLineEdit *field(const QString &hint, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(40);
    return edit;
}

QLabel *errorLine(const QString &objectName, QWidget *parent)
{
    QLabel *label = text(QString(), 12, 600, QColor(0xDC2626), parent);
    label->setObjectName(objectName);
    label->hide();
    return label;
}

QString kes(Money amount, int decimals)
{
    return formatFacilityMoney(QStringLiteral("KES"), decimals, amount);
}

QString money(const AppState &state, Money amount, int decimals)
{
    return formatFacilityMoney(state.operatingCurrency, decimals, amount,
                               state.currentLocale() == QLatin1String("sw_KE") ? QStringLiteral("sw_KE")
                                                                                 : QStringLiteral("en_KE"));
}

} // namespace AgrovetUi
