#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtWidgets/QFrame>
#include <QtWidgets/QPushButton>

class QLabel;
class QToolButton;

// One tappable destination in the search results: the facility type as a small badge,
// the name, the legal name when it differs and the county.
class DestinationResultTile : public QPushButton
{
    Q_OBJECT
public:
    explicit DestinationResultTile(const DispatchDestinationRecord &row, QWidget *parent = nullptr);
    const DispatchDestinationRecord &row() const { return m_row; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void chosen(const DispatchDestinationRecord &row);

private:
    DispatchDestinationRecord m_row;
};

// The chosen destination with a clear button ("Clear destination").
class DestinationChip : public QFrame
{
    Q_OBJECT
public:
    explicit DestinationChip(QWidget *parent = nullptr);
    void setRow(const DispatchDestinationRecord &row);
    QString nameText() const;
    QString detailText() const;

Q_SIGNALS:
    void clearRequested();

private:
    QLabel *m_name;
    QLabel *m_detail;
    QToolButton *m_clear;
};
