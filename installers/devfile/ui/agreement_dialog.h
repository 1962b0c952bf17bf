// The agreement dialog: the text as it stands, "Agree" and "Don't Agree".
#pragma once

#include <string>

class QWidget;

namespace torv::zarlin {

// True when the user agrees.
[[nodiscard]] bool askAgreement(const std::string& text, int language, QWidget* parent);

} // namespace torv::zarlin
