/*
 * Converts a string table entry for one language into a QString.
 */
#include "installers/devfile/ui/qt_texts.h"

#include "installers/devfile/messages.h"

namespace torv::zarlin {

QString qtText(int id, int language)
{
    return QString::fromStdString(message(id, language));
}

} // namespace torv::zarlin
