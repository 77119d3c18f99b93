#pragma once

#include <QtCore/QString>

// The views of the sign-in screen, in the order by which the screen picks its page.
enum class AuthView {
    welcome,
    login,
    loginOtp,
    register1,
    register2,
    registerExistingAccount,
    register4,
    forgotPin1,
    forgotPin2,
    forgotPin3,
};

// "AuthView.welcome" and so on.
QString toString(AuthView view);
