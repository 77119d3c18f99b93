/*
 * Places optional labels inside a line edit and reserves text margins so that typed text stays
 * clear of them. The constructor creates the labels and sets the margins; resizeEvent then
 * positions them.
 */
#include "widgets/affix_line_edit.h"

#include <QtWidgets/QLabel>

namespace {
constexpr int kAffixInset = 16;
} // namespace

AffixLineEdit::AffixLineEdit(const QString &prefix, const QString &suffix, QWidget *parent)
    : QLineEdit(parent)
{
    if (!prefix.isEmpty())
        m_prefix = affix(prefix, QStringLiteral("fieldPrefix"));
    if (!suffix.isEmpty())
        m_suffix = affix(suffix, QStringLiteral("fieldSuffix"));
    // An absent affix reserves nothing; the suffix gets 4 px more as a gap.
    setTextMargins(m_prefix ? m_prefix->sizeHint().width() : 0, 0, m_suffix ? m_suffix->sizeHint().width() + 4 : 0, 0);
}

void AffixLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    if (m_prefix) {
        const QSize hint = m_prefix->sizeHint();
        // Centred vertically: a 20 px label in a 48 px field starts at y = 14. The suffix is
        // measured from the right edge, so it moves with the width.
        m_prefix->setGeometry(kAffixInset, (height() - hint.height()) / 2, hint.width(), hint.height());
    }
    if (m_suffix) {
        const QSize hint = m_suffix->sizeHint();
        m_suffix->setGeometry(width() - kAffixInset - hint.width(), (height() - hint.height()) / 2, hint.width(),
                              hint.height());
    }
}

QLabel *AffixLineEdit::affix(const QString &text, const QString &name)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("QLabel { color: #64748B; font-size: 16px; background: transparent; }"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
