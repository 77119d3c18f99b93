#pragma once

#include "services/dispatch/dispatch_records.h"
#include "widgets/widget_forwards.h"

#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppState;
class BusyIndicator;
class DestinationChip;
class DestinationSearchRunner;

enum class DispatchDestinationFieldPresentation { inlineSearch, dropdown };

// What the parent form passes on every rebuild (setInputs).
struct DispatchDestinationFieldInputs {
    // The parent's current choice (the field's value starts from it) and its name, used
    // while the facility is not among the results.
    std::optional<QString> selectedFacilityId;
    std::optional<QString> selectedFacilityName;
    // Told of every selection; the parent passes the id and name back in.
    std::function<void(const DispatchDestinationRecord &)> onSelected;
    // Told when the operator clears the choice; may be empty.
    std::function<void()> onCleared;
    // The parent's check of the value (the facility id): a message, or none when valid.
    std::function<std::optional<QString>(const std::optional<QString> &facilityId)> validator;
    // The dispatching facility itself: never offered.
    std::optional<QString> excludedFacilityId;
    // When not empty, only facilities of these types are offered.
    QStringList allowedFacilityTypes;
    std::optional<QString> label; // "Destination facility"
    std::optional<QString> hint;  // "Search by name, county, or legal name"
    std::optional<QString> definitionTitle;
    std::optional<QString> definitionBody;
    DispatchDestinationFieldPresentation presentation = DispatchDestinationFieldPresentation::inlineSearch;
};

// The form control with which an operator picks the facility a truck is sent to. Inline:
// a search box (searching 350 ms after the last keystroke) with the results under it.
// Dropdown: a field-like box that opens the searchable picker sheet. Both show the chosen
// facility as a chip that can be cleared. The field's value is the chosen facility id;
// the parent's validator runs when the parent calls validate(). Once the operator cleared
// the choice it stays cleared until the parent passes another facility id.
class DispatchDestinationSearchField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSearchLimit = 25;
    static constexpr int kDebounceMs = 350;

    DispatchDestinationSearchField(AppState &state, DispatchDestinationFieldInputs inputs, QWidget *parent = nullptr);
    ~DispatchDestinationSearchField() override;

    void setInputs(DispatchDestinationFieldInputs inputs);
    const DispatchDestinationFieldInputs &inputs() const { return m_inputs; }

    // The form value: the chosen facility id.
    const std::optional<QString> &value() const { return m_value; }
    // Runs the parent's validator on the value and shows its message; true when valid.
    bool validate();
    const std::optional<DispatchDestinationRecord> &selection() const { return m_selection; }
    const QList<DispatchDestinationRecord> &results() const;
    bool isLoading() const;
    std::optional<QString> errorText() const;

    void selectDestination(const DispatchDestinationRecord &row);
    void clearSelection();
    // The dropdown's picker sheet; selects what it closes with.
    QCoro::Task<> openDropdownPicker();

Q_SIGNALS:
    // A search ended and the view shows its outcome.
    void searchFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildView();
    void render();
    void syncSelectedFromWidget();
    QString labelText() const;
    QString hintText() const;

    AppState &m_state;
    DispatchDestinationFieldInputs m_inputs;
    DestinationSearchRunner *m_runner;
    std::optional<QString> m_value;
    std::optional<DispatchDestinationRecord> m_selection;
    std::optional<QString> m_clearedFacilityId;
    std::optional<QString> m_validationMessage;
    bool m_firstShown = false;
    bool m_pickerOpen = false;

    QVBoxLayout *m_column = nullptr;
    QLabel *m_definitionTitle = nullptr;
    QLabel *m_definitionBody = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_search = nullptr;
    BusyIndicator *m_busy = nullptr;
    QPushButton *m_dropdown = nullptr;
    QLabel *m_dropdownText = nullptr;
    QLabel *m_validation = nullptr;
    QLabel *m_error = nullptr;
    DestinationChip *m_chip = nullptr;
    QLabel *m_noMatch = nullptr;
    QWidget *m_tiles = nullptr;
    QVBoxLayout *m_tileColumn = nullptr;
};
