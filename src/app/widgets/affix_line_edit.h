#pragma once

#include <QtWidgets/QLineEdit>

class QLabel;

// A text field with a fixed text standing inside it before or after what is typed: a
// currency before an amount, a unit such as "kg" after a weight. The affixes take no
// clicks, so a tap on them still places the cursor in the field.
class AffixLineEdit : public QLineEdit
{
    Q_OBJECT
public:
    AffixLineEdit(const QString &prefix, const QString &suffix, QWidget *parent = nullptr);

    QLabel *prefixLabel() const { return m_prefix; }
    QLabel *suffixLabel() const { return m_suffix; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *affix(const QString &text, const QString &name);

    QLabel *m_prefix = nullptr;
    QLabel *m_suffix = nullptr;
};
