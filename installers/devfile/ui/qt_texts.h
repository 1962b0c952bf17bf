// Texts of the string table for Qt: "&" mnemonics kept, "\n" as line ends.
#pragma once

#include <QString>

namespace torv::zarlin {

[[nodiscard]] QString qtText(int id, int language);

} // namespace torv::zarlin
