// The screenshot mode of torv: pictures of the main window idle and after an
// autoprocedure, the About box and the message boxes, as PREFIX-<name>.png
// (the setup sheet's pages have pictures of their own).
#pragma once

#include "app/controller/programmer_controller.h"

#include <string>

namespace torv::ui {

// Returns 0 when every picture was written.
[[nodiscard]] int writeScreenshots(const std::string& prefix, app::ControllerPaths paths,
                                   const std::string& version);

} // namespace torv::ui
