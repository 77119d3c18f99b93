#pragma once

#include <QtWidgets/QLineEdit>

class QAction;

// The one-line search of the processing lists: a magnifying glass in front, a clear
// control at the end while the query (the text, trimmed) is not empty. Every change of
// the text hands the trimmed query on; the clear control empties the field and the query.
class ProcessingSearchField : public QLineEdit
{
    Q_OBJECT
public:
    ProcessingSearchField(const QString &hint, int height, QWidget *parent = nullptr);

    const QString &query() const { return m_query; }
    // True while the clear control is offered.
    bool clearOffered() const;
    // What the clear control does.
    void clearQuery();
    // Puts a query set from outside in the field: an empty one clears it as the clear
    // control does, any other becomes the text.
    void showQuery(const QString &query);

Q_SIGNALS:
    void queryChanged(const QString &query);

private:
    void onTextChanged(const QString &text);

    QString m_query;
    QAction *m_clear = nullptr;
};

// The narrow-layout search of the processing runs screen: "Search lots by code, variety,
// or grade...". Which lot fields the query matches is the runs screen's rule.
class ProcessingRunsSearchBar : public ProcessingSearchField
{
    Q_OBJECT
public:
    explicit ProcessingRunsSearchBar(QWidget *parent = nullptr);
};
