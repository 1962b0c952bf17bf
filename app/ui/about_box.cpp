/*
 * Builds the About dialog and formats the version text it shows.
 */
#include "app/ui/about_box.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QStyle>

#include <charconv>
#include <cstdio>

namespace torv::ui {

namespace {

// Reads a decimal number at the front of `text` and the dot after it.
bool readNumber(std::string_view& text, unsigned& number)
{
    // from_chars takes only digits, so a sign or a non-digit at the front fails, as does a number
    // too large for unsigned.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc{}) {
        return false;
    }
    // Drops only the digits read; versionLabel checks and removes the dot itself.
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

} // namespace

std::string versionLabel(std::string_view version)
{
    unsigned major = 0;
    unsigned minor = 0;
    if (!readNumber(version, major) || version.empty() || version.front() != '.') {
        return {};
    }
    version.remove_prefix(1);
    // Minors above 99 are rejected so the label keeps two digits: "1.5" gives "V1.05", "1.100"
    // gives an empty text; anything after the minor is ignored.
    if (!readNumber(version, minor) || minor > 99) {
        return {};
    }
    // Large enough for "V", two ten-digit numbers and the dot.
    char text[32];
    std::snprintf(text, sizeof text, "V%u.%02u", major, minor);
    return text;
}

AboutBox::AboutBox(std::string_view version, QWidget* parent) : QDialog(parent)
{
    setObjectName("aboutBox");
    setWindowTitle(QCoreApplication::translate("torv::ui::AboutBox", "About TORV"));
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    // The icon spans both rows of the first column; the text frame and the OK button share the
    // second.
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    auto* frame = new QFrame(this);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    auto* texts = new QGridLayout(frame);
    auto* name =
        new QLabel(QCoreApplication::translate("torv::ui::AboutBox", "TORV flash programmer"), frame);
    auto* versionField = new QLabel(QString::fromStdString(versionLabel(version)), frame);
    versionField->setObjectName("version");
    auto* copyright = new QLabel(
        QCoreApplication::translate("torv::ui::AboutBox", "Copyright (C) the torv developers"), frame);
    copyright->setObjectName("copyright");
    texts->addWidget(name, 0, 0);
    texts->addWidget(versionField, 0, 1);
    texts->addWidget(copyright, 1, 0, 1, 2);
    grid->addWidget(frame, 0, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    grid->addWidget(buttons, 1, 1);
    // Sized after all widgets are added, so the box keeps the size its contents need and cannot be
    // resized.
    setFixedSize(sizeHint());
}

} // namespace torv::ui
