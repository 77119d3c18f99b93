#pragma once

#include "platform/pdf/pdf_style.h"

#include <QtCore/QString>
#include <QtGui/QFont>

// The one font every PDF document is set in: DejaVu Sans (regular and bold), packaged
// in the application's resources so documents look the same on every machine and carry
// every character the texts use ("·", "—", accented names).
namespace PdfFonts {

// Registers the packaged faces once (safe from any thread) and gives their family.
QString family();
// True when the packaged faces were found and registered.
bool packaged();
// The font of a text style, set without hinting or ligatures so that what is measured is
// what prints and the document's text extracts letter for letter.
QFont font(const PdfTextStyle &style);

} // namespace PdfFonts
