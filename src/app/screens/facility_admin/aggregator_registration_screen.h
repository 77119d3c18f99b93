#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class AppState;
class FacilityRegistrationStepStrip;
namespace Kit {
class BusyButton;
}

// The four-step application of an aggregator facility (identity, location, capacity,
// permits) at "/aggregator/register". It opens with the signed-in name and phone, fills in
// the operator's stored application when one exists, and after a successful submission
// replaces itself with "/dashboard".
//
// Beyond the plain steps: "Submit" is disabled while a submission runs, so one press sends
// one application; a capacity that is not a number is refused by its field instead of being
// sent as some other figure; and a stored application that arrives after the person started
// typing fills only the fields they have not touched.
class AggregatorRegistrationScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AggregatorRegistrationScreen(QWidget *parent = nullptr);
    AggregatorRegistrationScreen(AppState &state, QWidget *parent);
    ~AggregatorRegistrationScreen() override;

    int step() const { return m_step; }
    bool isSubmitting() const { return m_submitting; }
    QString primaryFacilityType() const { return m_facilityType; }
    QStringList selectedCommodities() const { return m_commodities; }

    // "Next Step": validates the current step and advances; on the last step it submits.
    void nextStep();
    void previousStep();
    // A tap on the step indicator: earlier steps open directly, the next one under the
    // rules of "Next Step", others do nothing.
    void tapStep(int step);
    // The app bar's back arrow: one step back, or leaving the screen from the first step.
    void back();
    QCoro::Task<> submitRegistration();
    QCoro::Task<> loadExistingApplication();

Q_SIGNALS:
    // The stored application was read (whether or not there was one).
    void existingApplicationLoaded();
    // The application was accepted (before the route is replaced).
    void submitted();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildIdentityStep();
    QWidget *buildLocationStep();
    QWidget *buildCapacityStep();
    QWidget *buildPermitsStep();
    QLineEdit *addTextField(QLayout *column, QWidget *parent, const QString &objectName, const QString &label,
                            const QString &hint, const QString &suffix = {});
    QComboBox *addChoiceField(QLayout *column, QWidget *parent, const QString &objectName, const QString &label,
                              const QString &hint, const QStringList &choices);
    void setFieldError(QWidget *field, const QString &message);
    bool validateStep(int step);
    void showStep(int step);
    void advance();
    void selectFacilityType(const QString &value);
    void selectCountry(const QString &country);
    void setCommodityError(bool shown);
    void setSubmitting(bool submitting);
    // Sets a field's text unless the person has edited it.
    void fillUntouched(QLineEdit *field, const std::optional<QString> &value);

    AppState &m_state;
    int m_step = 0;
    bool m_submitting = false;
    QString m_facilityType = QStringLiteral("collection_hub");
    QStringList m_commodities;
    QSet<QObject *> m_touched;
    QHash<QWidget *, QLabel *> m_errors;

    FacilityRegistrationStepStrip *m_strip = nullptr;
    QLabel *m_stepChip = nullptr;
    // The four step pages in one column; only the current one is shown, so the card is as
    // tall as that step.
    QList<QWidget *> m_stepPages;
    QFrame *m_bottomBar = nullptr;
    QPushButton *m_previous = nullptr;
    Kit::BusyButton *m_primary = nullptr;

    QLineEdit *m_businessName = nullptr;
    QComboBox *m_entityType = nullptr;
    QList<QFrame *> m_typeCards;
    QLineEdit *m_managerName = nullptr;
    QLineEdit *m_officialPhone = nullptr;
    QComboBox *m_country = nullptr;
    QWidget *m_otherCountryBox = nullptr;
    QLineEdit *m_otherCountry = nullptr;
    QLineEdit *m_region = nullptr;
    QLineEdit *m_district = nullptr;
    QLineEdit *m_address = nullptr;
    QLineEdit *m_capacity = nullptr;
    QList<QCheckBox *> m_commodityBoxes;
    QLabel *m_commodityError = nullptr;
    QCheckBox *m_coldStorage = nullptr;
    QLineEdit *m_kraPin = nullptr;
    QLineEdit *m_permit = nullptr;
    QCheckBox *m_declaration = nullptr;
};
