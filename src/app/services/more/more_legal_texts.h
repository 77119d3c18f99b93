#pragma once

#include "domain/user_role.h"

#include <QtCore/QString>

// The privacy policy and terms of service shown on the More screen, per role. The
// paragraphs of each text are separated by one empty line.
namespace MoreLegalTexts {

QString privacyPolicy(UserRole role);
QString termsOfService(UserRole role);

} // namespace MoreLegalTexts
