/*
 * Capitalizes the first letter of each word as it is typed into a line edit. The filter swallows
 * the key press of a lowercase letter at a word's start and sends the edit an uppercase one
 * instead; pasted or programmatically set text is not changed. The edit owns its filter.
 */
#include "widgets/word_capitalization.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QLineEdit>

namespace {

class WordCapitalizationFilter : public QObject
{
public:
    explicit WordCapitalizationFilter(QLineEdit *edit)
        : QObject(edit)
        , m_edit(edit)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_edit || event->type() != QEvent::KeyPress || m_resending)
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        const QString typed = key->text();
        if (typed.size() != 1 || !typed.at(0).isLower())
            return false;
        const QString text = m_edit->text();
        // Typing replaces a selection, so its start decides: after "john " the letter lands at 5,
        // follows a space and is raised; after "john" it is not.
        const int at = m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
        if (at > 0 && !text.at(at - 1).isSpace())
            return false;
        QKeyEvent upper(QEvent::KeyPress, key->key(), key->modifiers() | Qt::ShiftModifier, typed.toUpper(),
                        key->isAutoRepeat(), key->count());
        // The resent event passes through this same filter, and the flag lets it reach the edit.
        m_resending = true;
        QCoreApplication::sendEvent(m_edit, &upper);
        m_resending = false;
        return true;
    }

private:
    QLineEdit *m_edit;
    bool m_resending = false;
};

} // namespace

namespace WordCapitalization {

void install(QLineEdit *edit)
{
    edit->installEventFilter(new WordCapitalizationFilter(edit));
}

} // namespace WordCapitalization
