#pragma once

#include <QtCore/QString>

#include <qcoro/qcorotask.h>

class AppState;
class QWidget;

// The whole "switch the active facility" flow a screen starts from its menu.
class FacilityPickerFlow
{
public:
    static QString defaultTitle(); // "Switch facility"

    // Loads the user's facilities, offers them in the picker and switches to the one
    // chosen, then confirms with a green snack bar or reports the failure in a red one.
    // True when the facility was switched. A facility list that cannot be loaded is
    // reported in a red snack bar and gives false; so does any step when `context` has
    // gone away meanwhile (the switch itself, once made, still gives true).
    static QCoro::Task<bool> switchActiveFacilityViaPicker(QWidget *context, AppState &state,
                                                           QString title = defaultTitle(),
                                                           bool excludeMarketingWarehouses = false);

    // The coloured snack bars of the flow (object name "appSnackBar").
    static void showSuccess(QWidget *context, const QString &text);
    static void showFailure(QWidget *context, const QString &text);
};
