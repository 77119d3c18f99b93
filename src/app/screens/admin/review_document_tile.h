#pragma once

#include <QtCore/QString>
#include <QtWidgets/QFrame>

class QPushButton;
class QToolButton;

// One compliance document of an exporter or processor review: the file badge (PDF or
// document), the type in capitals with its review badge, the file name, and "Open", the
// link button, "Reject" and "Verify" (less the verdict the document already carries). The
// verdict buttons can be held while a verdict is on its way.
class ReviewDocumentTile : public QFrame
{
    Q_OBJECT
public:
    struct Content {
        QString title;
        QString status;   // lower-cased review status
        QString fileName;
        QString linkTooltip;
    };
    ReviewDocumentTile(const Content &content, QWidget *parent = nullptr);

    QPushButton *openButton() const { return m_open; }
    QToolButton *linkButton() const { return m_link; }
    QPushButton *rejectButton() const { return m_reject; }
    QPushButton *verifyButton() const { return m_verify; }

private:
    QPushButton *m_open = nullptr;
    QToolButton *m_link = nullptr;
    QPushButton *m_reject = nullptr;
    QPushButton *m_verify = nullptr;
};
