/*
 * Keeps a trimmed query in step with the text of a line edit. Typing, the clear action and
 * showQuery() all end in onTextChanged(), which emits queryChanged only when the trimmed text
 * differs from the stored query.
 */
#include "widgets/processing/processing_search_field.h"

#include "widgets/app_icon.h"
#include "widgets/line_icons.h"

#include <QtGui/QAction>

ProcessingSearchField::ProcessingSearchField(const QString &hint, int height, QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(hint);
    setFixedHeight(height);
    addAction(LineIcons::search(18, QColor(0x64, 0x74, 0x8B)), QLineEdit::LeadingPosition);
    m_clear = addAction(AppIcon::icon(QStringLiteral("close"), 18, QColor(0x64, 0x74, 0x8B)), QLineEdit::TrailingPosition);
    m_clear->setObjectName(QStringLiteral("processingSearchClear"));
    m_clear->setToolTip(QStringLiteral("Clear search"));
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] { clearQuery(); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString &text) { onTextChanged(text); });
}

bool ProcessingSearchField::clearOffered() const
{
    return m_clear->isVisible();
}

void ProcessingSearchField::clearQuery()
{
    clear();
    // Needed when clear() sends no textChanged, as with blocked signals; otherwise this second
    // pass finds the query already empty and returns.
    onTextChanged(QString());
}

void ProcessingSearchField::showQuery(const QString &query)
{
    if (query.isEmpty())
        clearQuery();
    else
        setText(query);
}

void ProcessingSearchField::onTextChanged(const QString &text)
{
    const QString query = text.trimmed();
    m_clear->setVisible(!query.isEmpty());
    // Typing a space after "abc" still trims to "abc", so no signal goes out.
    if (query == m_query)
        return;
    // Stored before the signal, so a slot that calls query() reads the new value.
    m_query = query;
    Q_EMIT queryChanged(m_query);
}

ProcessingRunsSearchBar::ProcessingRunsSearchBar(QWidget *parent)
    : ProcessingSearchField(QStringLiteral("Search lots by code, variety, or grade..."), 46, parent)
{
    setObjectName(QStringLiteral("processingRunsSearch"));
}
