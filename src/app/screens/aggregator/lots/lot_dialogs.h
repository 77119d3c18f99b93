#pragma once

#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

class AppState;
class QComboBox;
class QLineEdit;
class QPushButton;
class ResponsiveModal;

// "New green-coffee lot": code, buyer terms and an active storage location. Its buttons
// stay enabled while a request runs; a failure keeps the dialog open with what was typed.
// A created lot closes the dialog (when it is still open) and then calls `onCreated`.
class CreateLotDialog : public QWidget
{
    Q_OBJECT
public:
    CreateLotDialog(AppState &state, const QList<QVariantMap> &locations, std::function<void()> onCreated,
                    ResponsiveModal *modal);
    QCoro::Task<> submit();

private:
    AppState &m_state;
    std::function<void()> m_onCreated;
    QPointer<ResponsiveModal> m_modal;
    QLineEdit *m_code;
    QLineEdit *m_buyerTerms;
    QComboBox *m_location;
    QPushButton *m_create;
    QPushButton *m_cancel;
};

// "Blend lots": closes with a map of other_codes, target_storage and reason on "Blend".
class BlendLotsDialog : public QWidget
{
    Q_OBJECT
public:
    BlendLotsDialog(const QVariantMap &lot, ResponsiveModal *modal);

private:
    QPointer<ResponsiveModal> m_modal;
};

// "Dispatch waybill issued": Done closes; "Print / Share PDF" runs `share` and stays.
class IssuedWaybillDialog : public QWidget
{
    Q_OBJECT
public:
    IssuedWaybillDialog(const QVariantMap &dispatch, std::function<QCoro::Task<>()> share, ResponsiveModal *modal);

private:
    QCoro::Task<> runShare();
    std::function<QCoro::Task<>()> m_share;
    QPushButton *m_print;
    bool m_sharing = false;
};

// The EUDR package of a lot as selectable monospaced text, with "Copy JSON" and "Close".
class GeoJsonDialog : public QWidget
{
    Q_OBJECT
public:
    GeoJsonDialog(const QString &json, ResponsiveModal *modal);
};
