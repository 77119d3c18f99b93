/*
 * Holds the closing, submitting and busy behaviour of a hand-over form in a modal, with
 * m_submitting as the flag that blocks leaving while a dispatch runs.
 */
#include "screens/aggregator/lots/processing_handover_form.h"

#include "screens/aggregator/lots/lot_form_widgets.h"
#include "widgets/shell/desktop_modal_helper.h"

#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

ProcessingHandoverForm::ProcessingHandoverForm(ResponsiveModal *modal)
    : QWidget(modal)
    , m_modal(modal)
{
}

// The buttons must exist before this call, since the constructor creates none of them.
void ProcessingHandoverForm::connectButtons()
{
    const auto leave = [this] {
        if (!m_submitting && m_modal)
            m_modal->dismiss();
    };
    connect(m_close, &QToolButton::clicked, this, leave);
    connect(m_cancel, &QPushButton::clicked, this, leave);
    connect(m_submit, &QPushButton::clicked, this, [this] { submit(); });
}

void ProcessingHandoverForm::showSubmitting(bool submitting, const QString &idleText)
{
    // Set along with the widgets because leave reads it; the caller passes idleText to restore the
    // button's label afterwards.
    m_submitting = submitting;
    m_notes->setEnabled(!submitting);
    m_reason->setEnabled(!submitting);
    m_reference->setEnabled(!submitting);
    m_submit->setEnabled(!submitting);
    m_submit->setText(submitting ? QStringLiteral("Dispatching...") : idleText);
    m_cancel->setEnabled(!submitting);
    m_close->setEnabled(!submitting);
}

void ProcessingHandoverForm::setBanner(const QString &text)
{
    LotForm::setBanner(m_banner, text);
}
