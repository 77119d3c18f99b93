#pragma once

// The application's light theme: palette, style sheet and paint helpers.
namespace AppTheme {

// Applies the light theme to the running QApplication.
void applyLightTheme();

} // namespace AppTheme
