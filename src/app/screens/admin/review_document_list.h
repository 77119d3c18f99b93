#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantMap>

#include <qcoro/qcorotask.h>

#include <functional>

#include <QtCore/QPointer>

template <typename T>
class PageLoad;
class PageStateStack;
class QWidget;

// The compliance documents of one application under review (exporter or processor): their
// load, the tiles that show them and the verdict on each. Every view of the list is a page
// state stack: the busy indicator while the documents load, the shared error view with
// Retry when they could not be read (never the "no documents" box: an application whose
// documents could not be read is not one without documents), else the box or the tiles.
class ReviewDocumentList : public QObject
{
    Q_OBJECT
public:
    struct Setup {
        // Reads the application's documents.
        std::function<QCoro::Task<QList<QVariantMap>>()> load;
        // Records the verdict on one document (by its "document_id").
        std::function<QCoro::Task<>(QString documentId, bool verified)> review;
        // A tile's open and inspection-link buttons.
        std::function<void(QVariantMap document)> open;
        std::function<void(QVariantMap document)> copyLink;
        // The box of a list without documents, and its object name.
        QString emptyText;
        QString emptyName;
        // The tile's name is the row's "file_name" before its storage path's.
        bool preferFileName = false;
    };

    // `context` is the review screen: it owns the list.
    ReviewDocumentList(QWidget *context, Setup setup);

    const QList<QVariantMap> &documents() const { return m_documents; }
    // The last load ended (with rows or with a failure).
    bool isLoaded() const;

    // (Re)reads the documents.
    void load();
    // Records a verdict on row `row` and marks the row with it once the backend took it.
    QCoro::Task<> review(int row, bool verified);

    // A new view of the documents, named `objectName`, as tall as the state it shows; every
    // view follows the list (the pane's list and its documents dialog show the same rows).
    PageStateStack *addView(const QString &objectName, QWidget *parent);

Q_SIGNALS:
    // The documents were loaded, failed to load, or one changed its status.
    void changed();

private:
    Setup m_setup;
    PageLoad<QList<QVariantMap>> *m_load;
    QList<QVariantMap> m_documents;
    QList<QPointer<PageStateStack>> m_views;

    void render(PageStateStack *view);
    void fillTiles(QWidget *column);
};
