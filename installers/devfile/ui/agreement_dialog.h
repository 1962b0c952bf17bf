// The agreement dialog: the text as it stands, "Agree" and "Don't Agree".
#pragma once

#include <memory>
#include <string>

class QDialog;
class QWidget;

namespace torv::zarlin {

// The dialog, not yet shown.
[[nodiscard]] std::unique_ptr<QDialog> makeAgreementDialog(const std::string& text, int language,
                                                           QWidget* parent);
// True when the user agrees.
[[nodiscard]] bool askAgreement(const std::string& text, int language, QWidget* parent);

} // namespace torv::zarlin
