#include "fonts.h"

#include <QStringList>
#include <cctype>

namespace pmqt {

namespace {
constexpr const char* kDialogFontName = "8.Helv";
}  // namespace

void InstallFontSubstitutions() {
    // The face names of the platform are not installed on Linux; fontconfig
    // knows the metric-compatible families under these names.
    QFont::insertSubstitutions("Helv", {"Helvetica", "Nimbus Sans", "Liberation Sans", "Arial", "DejaVu Sans"});
    QFont::insertSubstitutions("Tms Rmn", {"Times", "Nimbus Roman", "Liberation Serif", "DejaVu Serif"});
    QFont::insertSubstitutions("System Proportional", {"Helvetica", "Nimbus Sans", "Liberation Sans", "DejaVu Sans"});
    QFont::insertSubstitutions("System VIO", {"Courier", "Nimbus Mono PS", "Liberation Mono", "DejaVu Sans Mono"});
}

QFont FontFromPmName(const std::string& pmName) {
    std::size_t dot = pmName.find('.');
    int points = 0;
    bool ok = dot != std::string::npos && dot > 0 && dot + 1 < pmName.size();
    for (std::size_t i = 0; ok && i < dot; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(pmName[i])) || points > 1000) {
            ok = false;
        } else {
            points = points * 10 + (pmName[i] - '0');
        }
    }
    if (!ok || points == 0) {
        return QFont("Helv", 8);
    }
    // A face name may carry attributes after a further dot ("10.Helv.Bold").
    std::string rest = pmName.substr(dot + 1);
    std::string face = rest.substr(0, rest.find('.'));
    QFont font(QString::fromUtf8(face.c_str()), points);
    if (rest.find(".Bold") != std::string::npos) {
        font.setBold(true);
    }
    if (rest.find(".Italic") != std::string::npos) {
        font.setItalic(true);
    }
    return font;
}

QFont DialogFont() { return FontFromPmName(kDialogFontName); }

}  // namespace pmqt
