// Fonts named the platform's way ("8.Helv": point size, dot, face name).
#pragma once

#include <QFont>
#include <string>

namespace pmqt {

// Registers the substitutions for the platform's classic face names
// ("Helv" -> a Helvetica-like face, ...). Called once by the driver.
void InstallFontSubstitutions();

// The Qt font for a "<points>.<face>" text; an empty or malformed text
// gives the dialog font.
QFont FontFromPmName(const std::string& pmName);

// "8.Helv": the font of dialogs and, unless told otherwise, of controls.
QFont DialogFont();

}  // namespace pmqt
