/*
 * Makes the kit's labels from a text, a type and a look, and builds headings and section headers
 * out of them. Nearly everything here goes through text(), which picks the label class, the way
 * the font is set and the way the colour is written. The eliding label stands apart: it keeps its
 * full text and cuts it anew at each resize. Labels belong to the parent they are given, so
 * callers hold plain pointers.
 */
#include "widgets/kit/kit_text.h"

#include "widgets/app_icon.h"
#include "widgets/kit/kit_layout.h"
#include "widgets/kit/kit_style.h"
#include "widgets/measured_label.h"

#include <QtGui/QResizeEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

namespace {

// Shows its full text cut with an ellipsis to the width it is given.
class KitElidedLabel : public QLabel
{
public:
    KitElidedLabel(QString content, QWidget *parent) : QLabel(parent), m_full(std::move(content))
    {
        setToolTip(m_full);
        setMinimumWidth(40);
        // The label's width hint follows its text, which changes with each cut. Ignoring the hint
        // keeps that from steering the layout, and the minimum of 40 px keeps the label from
        // vanishing.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_full);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cuts from `m_full`, never from the text shown, so that words come back when the label
        // grows wider.
        setText(fontMetrics().elidedText(m_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString m_full;
};

} // namespace

namespace Kit {

QFont bodyFont(int px, int weight)
{
    QFont f = AppTheme::font(AppTheme::bodyMedium());
    f.setPixelSize(px);
    // The cast relies on QFont weights using the CSS scale, where 700 is bold.
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// name() writes "#rrggbb", so any transparency of the colour is lost in this sheet.
QString textSheet(const Type &type)
{
    return QStringLiteral("QLabel { font-size: %1px; font-weight: %2; color: %3; background: transparent; }")
        .arg(type.px)
        .arg(type.weight)
        .arg(type.colour.name());
}

// Each look returns its own finished label. Only `plain`, `body` and `bodyLine` force plain text;
// the others leave the format as the label has it, so markup in `content` may be read as such. The
// alpha of the colour survives only in `wrapped`, `body` and `bodyLine`.
QLabel *text(const QString &content, const Type &type, QWidget *parent, TextLook look)
{
    switch (look) {
    case TextLook::wrapped: {
        auto *l = new QLabel(content, parent);
        // Starts from the label's own font, so the family stays and only size and weight change.
        QFont f = l->font();
        f.setPixelSize(type.px);
        f.setWeight(static_cast<QFont::Weight>(type.weight));
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(rgba(type.colour)));
        l->setWordWrap(true);
        return l;
    }
    case TextLook::plain: {
        auto *l = new QLabel(content, parent);
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        l->setStyleSheet(textSheet(type));
        return l;
    }
    case TextLook::measured: {
        auto *l = new MeasuredLabel(content, parent);
        l->setWordWrap(true);
        l->setStyleSheet(textSheet(type));
        return l;
    }
    case TextLook::body:
    case TextLook::bodyLine: {
        auto *l = new MeasuredLabel(content, parent);
        l->setFont(bodyFont(type.px, type.weight));
        // The two looks share this branch and differ only here: `bodyLine` stays on one line.
        l->setWordWrap(look == TextLook::body);
        l->setTextFormat(Qt::PlainText);
        l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(type.colour.name(QColor::HexArgb)));
        return l;
    }
    case TextLook::bodyRich: {
        auto *l = new MeasuredLabel(content, parent);
        l->setFont(bodyFont(type.px, type.weight));
        l->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(type.colour.name()));
        return l;
    }
    case TextLook::bare: {
        auto *l = new MeasuredLabel(content, parent);
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent; border: none;")
                             .arg(type.colour.name())
                             .arg(type.px)
                             .arg(type.weight));
        return l;
    }
    }
    // Each look returns above, so this is reached only by a value outside the enum.
    return nullptr;
}

QLabel *elidedText(const QString &content, const Type &type, QWidget *parent)
{
    auto *l = new KitElidedLabel(content, parent);
    l->setStyleSheet(textSheet(type));
    return l;
}

QLabel *title(const QString &content, QWidget *parent)
{
    return text(content, TextRole::pageTitle(), parent);
}

QLabel *subtitle(const QString &content, QWidget *parent)
{
    return text(content, TextRole::pageSubtitle(), parent);
}

QWidget *heading(const QString &titleText, const QString &subtitleText, const HeadingLook &look, QWidget *parent,
                 QLabel **titleLabel, QLabel **subtitleLabel)
{
    auto *w = new QWidget(parent);
    auto *column = Kit::column(w, {0, 0, 0, look.below});
    // A gap of 0 is applied and closes the space; only a negative one leaves the column's spacing
    // as it was made.
    if (look.gap >= 0)
        column->setSpacing(look.gap);
    QLabel *t = text(titleText, look.title, w);
    if (!look.titleName.isEmpty())
        t->setObjectName(look.titleName);
    QLabel *s = text(subtitleText, look.subtitle, w);
    if (!look.subtitleName.isEmpty())
        s->setObjectName(look.subtitleName);
    column->addWidget(t);
    column->addWidget(s);
    // The label pointers are optional outputs; the labels themselves stay owned by the returned
    // widget.
    if (titleLabel)
        *titleLabel = t;
    if (subtitleLabel)
        *subtitleLabel = s;
    return w;
}

QWidget *sectionHeader(const QString &titleText, const QString &icon, const QString &objectName, QWidget *parent)
{
    const Type type = TextRole::sectionTitle();
    auto *w = new QWidget(parent);
    auto *row = Kit::row(w, {0, 0, 0, 4}, 8);
    row->addWidget(AppIcon::label(icon, 18, type.colour, w));
    QLabel *t = text(titleText.toUpper(), type, w);
    t->setObjectName(objectName);
    // The stretch gives the title all the width the icon leaves.
    row->addWidget(t, 1);
    return w;
}

} // namespace Kit
