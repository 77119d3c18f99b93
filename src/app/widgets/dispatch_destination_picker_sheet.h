#pragma once

#include "services/dispatch/dispatch_records.h"

#include <QtWidgets/QWidget>

#include <optional>

class AppState;
class BusyIndicator;
class DestinationSearchRunner;
class QLabel;
class QLineEdit;
class QSpacerItem;
class QVBoxLayout;

// The searchable list the dropdown destination field opens: a search box focused at once
// (searching 300 ms after the last keystroke), the results as tiles, "Could not load
// facilities." after a failed search or "No facilities match your search.". Choosing a
// tile ends the sheet with that facility.
//
// The sheet is as tall as what it has shown: it grows as results come in, up to the
// modal's cap, and keeps that height while a narrower search shows fewer, so it does not
// jump under the typing hand.
class DispatchDestinationPickerSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSearchLimit = 40;
    static constexpr int kDebounceMs = 300;

    DispatchDestinationPickerSheet(AppState &state, QString title, QString hint,
                                   std::optional<QString> excludedFacilityId, QStringList allowedFacilityTypes,
                                   QWidget *parent = nullptr);

    const QString &title() const { return m_title; }
    const QList<DispatchDestinationRecord> &results() const;

Q_SIGNALS:
    void destinationChosen(const DispatchDestinationRecord &row);
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    // Holds the results area at the tallest it has been.
    void keepHeight();

    QString m_title;
    DestinationSearchRunner *m_runner;
    bool m_firstShown = false;
    QLineEdit *m_search = nullptr;
    BusyIndicator *m_busy = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_empty = nullptr;
    QVBoxLayout *m_tileColumn = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    QSpacerItem *m_floor = nullptr;
    int m_tallest = 0;
};
