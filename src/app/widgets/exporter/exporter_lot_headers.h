#pragma once

#include "services/exporter/exporter_lot_display.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

// The grade of a lot as a small fully rounded pill of bold text: the grade trimmed, or
// "—" when nothing is left. It looks the same for every grade.
class ExporterGradeChip : public QLabel
{
    Q_OBJECT
public:
    explicit ExporterGradeChip(const QVariant &grade, QWidget *parent = nullptr);
    static QString textFor(const QVariant &grade);
};

// A warehouse line's primary title (bold, 14 px compact, 16 px otherwise) beside its
// grade chip; below, unless compact, the subtitle in smaller grey text.
class ExporterInventoryLotHeader : public QWidget
{
    Q_OBJECT
public:
    ExporterInventoryLotHeader(const ExporterInventoryLineRecord &line, bool compact, QWidget *parent = nullptr);
};

// A staging lot's title (bold, 16 px) beside its grade chip, and its subtitle below
// when it is not empty.
class ExporterStagingLotHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ExporterStagingLotHeader(const ExporterStagingLotRecord &lot, QWidget *parent = nullptr);
};
