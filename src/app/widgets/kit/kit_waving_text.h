#pragma once

#include <QtCore/QString>

class QLabel;

// Greetings of the widget kit.
namespace Kit {

// Sets `label` to `plain` with the waving hand (U+1F44B) drawn as a picture `pixelSize` px
// high (at least 12): the bundled type family has no glyph for it. The label's "plainText"
// property and its accessible name hold `plain`.
void setWavingText(QLabel *label, const QString &plain, int pixelSize);

} // namespace Kit
