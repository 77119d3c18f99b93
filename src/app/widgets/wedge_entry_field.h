#pragma once

#include <QtWidgets/QLineEdit>

// An entry field for references that a USB barcode or QR scanner types ("keyboard
// wedge"): the scanner types the code and presses Enter. Enter (either key) submits the
// text without surrounding blanks; an entry of blanks submits nothing and is reported as
// blankSubmitted, for a screen that asks for the code. The text stays in the field unless
// clearOnSubmit is set, so a failed lookup loses nothing typed.
class WedgeEntryField : public QLineEdit
{
    Q_OBJECT
public:
    explicit WedgeEntryField(QWidget *parent = nullptr);

    void setClearOnSubmit(bool clear) { m_clearOnSubmit = clear; }
    bool clearOnSubmit() const { return m_clearOnSubmit; }

    // Submits the current text as Enter does (a "Verify" button beside the field).
    void submit();

Q_SIGNALS:
    void submitted(const QString &text);
    // Enter (or submit()) on an empty or blank-only entry.
    void blankSubmitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_clearOnSubmit = false;
};
