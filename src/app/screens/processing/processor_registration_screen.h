#pragma once

#include "widgets/widget_forwards.h"

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QFrame>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class AppState;
class ProcessorRegistrationPresenter;

// The status card of the facility's processor application: the review badge, the licence
// number and the reviewer's feedback.
class ApplicationCard : public QFrame
{
    Q_OBJECT
public:
    explicit ApplicationCard(const QVariantMap &application, QWidget *parent = nullptr);
};

// The processor registration ("/aggregator/processing", and the workstation's compliance
// view, embedded): a two-step wizard over the facility's processor application. Step 1
// holds the facility details and submits them; step 2 the compliance documents of the
// application with the renewal of an approved registration. The details are read-only
// while the application is with the reviewers or approved. A failed read of the
// applications shows its error with Retry instead of an empty application.
class ProcessorRegistrationScreen : public QWidget
{
    Q_OBJECT
public:
    ProcessorRegistrationScreen(AppState &state, bool embedded, QWidget *parent = nullptr);
    ~ProcessorRegistrationScreen() override;

    ProcessorRegistrationPresenter &presenter() const { return *m_presenter; }
    // The status the screen works from: the first application's, else "not_started".
    QString status() const;
    bool isReadOnly() const;
    QString pageTitle() const;
    // Checks the form and, when it passes, submits the details.
    QCoro::Task<> submit();

Q_SIGNALS:
    void submitFinished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QWidget *buildStepIndicator(const std::optional<QVariantMap> &application, QWidget *parent);
    QWidget *buildDetailsStep(const std::optional<QVariantMap> &application, bool readOnly, bool wide,
                              QWidget *parent);
    QWidget *buildSectionHeader(const QString &title, const QString &icon, QWidget *parent);
    QWidget *fieldBox(const QString &caption, QWidget *field, QLabel *error, QWidget *parent);
    bool validate();
    void updateActionButton();

    AppState &m_state;
    ProcessorRegistrationPresenter *m_presenter;
    QLabel *m_title = nullptr;
    QScrollArea *m_scroll;
    QPointer<QWidget> m_content;
    // The fields live as long as the screen; each rebuild lays them out again.
    QLineEdit *m_legalName;
    QPlainTextEdit *m_premises;
    QLineEdit *m_jurisdiction;
    QLineEdit *m_capacity;
    QLineEdit *m_licence;
    QComboBox *m_country;
    QLabel *m_legalNameError;
    QLabel *m_premisesError;
    QLabel *m_jurisdictionError;
    QLabel *m_capacityError;
    QLabel *m_licenceError;
    QPointer<QPushButton> m_action;
    bool m_validated = false;
    // The layout the content was built for: wide (2) and two columns (1), from the width of
    // the scroll area itself, which does not depend on whether its bar shows.
    int layoutKey() const;
    int m_layoutKey = -1;
};
