// The About box "About TORV": the icon, the program's version in the form
// "V<major>.<minor in two digits>", the copyright and OK.
#pragma once

#include <QDialog>

#include <string>
#include <string_view>

namespace torv::ui {

// "1.10.2" gives "V1.10", "1.0" gives "V1.00"; empty when `version` does
// not begin with two numbers.
[[nodiscard]] std::string versionLabel(std::string_view version);

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(std::string_view version, QWidget* parent);
};

} // namespace torv::ui
