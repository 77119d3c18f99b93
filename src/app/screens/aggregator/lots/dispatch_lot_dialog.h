#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class DispatchDestinationSearchField;
class ResponsiveModal;

// "Issue Lot Dispatch": one whole aggregate lot on one truck to a facility chosen by
// search. Validates the destination and the four transport fields when submitted, sends
// the dispatch through AppState::dispatchAggregateLot and closes with the reply plus
// `destination` (the chosen facility's name) and `origin_facility_name` ("Collection Hub",
// whatever the facility's type). Clearing the destination in the field clears the choice.
class DispatchLotDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSingleColumnWidth = 420;

    // `messenger` shows the success notice after the dialog has closed.
    DispatchLotDialog(AppState &state, const QVariantMap &lot, QWidget *messenger, ResponsiveModal *modal);

    QCoro::Task<> submit();
    bool isSubmitting() const { return m_submitting; }
    const std::optional<QString> &destinationId() const { return m_destinationId; }
    const std::optional<QString> &originFacilityId() const { return m_originFacilityId; }
    QString originName() const;
    DispatchDestinationSearchField *destinationField() const { return m_destination; }
    // Whether the four transport fields stand in one column.
    bool isSingleColumn() const { return m_singleColumn; }

private:
    QCoro::Task<> loadOrigin();
    void arrangeFields(int width);
    void pushInputs();
    void setSubmitting(bool submitting);
    void close();

    AppState &m_state;
    QVariantMap m_lot;
    QPointer<QWidget> m_messenger;
    QPointer<ResponsiveModal> m_modal;
    std::optional<QString> m_destinationId;
    QString m_destinationName;
    std::optional<QString> m_originFacilityId;
    bool m_submitting = false;
    bool m_singleColumn = false;
    QWidget *m_banner;
    QLabel *m_origin;
    DispatchDestinationSearchField *m_destination;
    QWidget *m_logistics;
    QGridLayout *m_grid;
    QList<QWidget *> m_fieldBoxes;
    QLineEdit *m_truck;
    QLineEdit *m_seal;
    QLineEdit *m_driver;
    QLineEdit *m_phone;
    QList<QLabel *> m_fieldErrors;
    QPushButton *m_submit;
    QPushButton *m_cancel;
    QToolButton *m_close;
};
