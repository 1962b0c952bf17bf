// What the installer's core asks of its window: show a box and return the
// answer, show the model again, minimise and restore, and let the user give
// up a wait. The Qt dialog implements it; tests use a recording one.
#pragma once

#include <string>

namespace torv::install {

enum class BoxKind {
    plain,       // OK
    information, // OK, information icon
    question,    // OK, question icon
    okCancel,    // OK and Cancel, question icon
    yesNo,       // Yes and No
    stop         // OK, stop icon
};

enum class BoxAnswer { ok, cancel, yes, no };

class InstallWindow {
public:
    virtual ~InstallWindow() = default;
    [[nodiscard]] virtual BoxAnswer showBox(BoxKind kind, const std::string& text) = 0;
    // The model changed: show it again.
    virtual void refresh() = 0;
    virtual void minimise() = 0;
    virtual void restore() = 0;
    // Called about every 50 ms while a setup program runs: let the window
    // answer, and return false when the user gave the wait up.
    [[nodiscard]] virtual bool keepWaiting() = 0;
};

} // namespace torv::install
