/*
 * Keeps the program's commands, menus and toolbar as static tables that the window reads at
 * start-up: one CommandInfo per Command, the four menus and the toolbar as lists of MenuEntry,
 * where an entry without a command is a separator. commandInfo looks a command up by its
 * enumerator's value, and deviceCommand maps the commands the core runs on the device to
 * app::PendingCommand. Every accessor returns a view of a namespace-scope array, so the spans stay
 * valid for the whole run.
 */
#include "app/ui/commands.h"

#include <QtGlobal>

#include <array>

namespace torv::ui {

namespace {

using C = Command;

// QT_TRANSLATE_NOOP only marks the texts for lupdate; they are translated
// where they are shown.
const std::array<CommandInfo, 16> commands{{
    {C::Load, "actionLoad", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Load..."),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Load Hex Or S-Rec File.\nLoad"), "Ctrl+L"},
    {C::Quit, "actionQuit", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Quit"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Quit the application.\nExit"), ""},
    {C::Blank, "actionBlank", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Blank Check"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Check if the target device is blank.\nBlank"), "Ctrl+B"},
    {C::Erase, "actionErase", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Erase"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Erase the target device.\nErase"), "Ctrl+E"},
    {C::Program, "actionProgram", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Program"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Program the target device.\nProgram"), "Ctrl+P"},
    {C::Verify, "actionVerify", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Verify"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Verify the contents of a programmed target device.\nVerify"),
     "Ctrl+V"},
    {C::Security, "actionSecurity", QT_TRANSLATE_NOOP("torv::ui::Commands", "Securit&y"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Set the security flag in the target device.\nWriteSecurity"),
     "Ctrl+Y"},
    {C::Checksum, "actionChecksum", QT_TRANSLATE_NOOP("torv::ui::Commands", "CheckSu&m"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Get the checksum from the target device.\nChecksum"), "Ctrl+M"},
    {C::Epv, "actionEpv", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Autoprocedure(EPV)"),
     QT_TRANSLATE_NOOP("torv::ui::Commands",
                       "Blank check, erase, program and verify the target device.\nAutoprocedure"),
     "Ctrl+A"},
    {C::Signature, "actionSignature", QT_TRANSLATE_NOOP("torv::ui::Commands", "Si&gnature read"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Read the signature out of the target device.\nSignatureRead"),
     "Ctrl+G"},
    {C::GetSecurity, "actionGetSecurity", QT_TRANSLATE_NOOP("torv::ui::Commands", "Get Securi&ty settings"),
     QT_TRANSLATE_NOOP("torv::ui::Commands",
                       "Get the security settings from the target device.\nReadSecurity"),
     "Ctrl+T"},
    {C::Setup, "actionSetup", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Setup..."),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Setup parameters for the target device.\nSetup"), "Ctrl+S"},
    {C::Connect, "actionConnect", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Connect"),
     QT_TRANSLATE_NOOP("torv::ui::Commands", "Connect/Disconnect Programmer and the target device.\nConnect"),
     "Ctrl+C"},
    {C::ViewToolbar, "actionToolbar", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Toolbar"), "", ""},
    {C::ViewStatusBar, "actionStatusBar", QT_TRANSLATE_NOOP("torv::ui::Commands", "&Status Bar"), "", ""},
    {C::About, "actionAbout", QT_TRANSLATE_NOOP("torv::ui::Commands", "&About TORV..."),
     QT_TRANSLATE_NOOP("torv::ui::Commands",
                       "Display program information, version number and copyright.\nAbout"),
     ""},
}};

// A value-initialised entry: its optional command is empty, which createMenus and createToolBar
// turn into a separator.
constexpr MenuEntry separator{};

// Each array's size must equal its initialiser count: too many entries fail to compile, and too
// few leave the trailing ones value-initialised, which then show as extra separators at the end.
const std::array<MenuEntry, 3> fileMenu{{{C::Load}, separator, {C::Quit}}};
const std::array<MenuEntry, 15> deviceMenu{{{C::Blank},
                                            {C::Erase},
                                            {C::Program},
                                            {C::Verify},
                                            separator,
                                            {C::Security},
                                            {C::Checksum},
                                            separator,
                                            {C::Epv},
                                            separator,
                                            {C::Signature},
                                            separator,
                                            {C::GetSecurity},
                                            separator,
                                            {C::Setup}}};
const std::array<MenuEntry, 2> viewMenu{{{C::ViewToolbar}, {C::ViewStatusBar}}};
const std::array<MenuEntry, 1> helpMenu{{{C::About}}};

// The menus appear on the bar in this order; their titles are marked in the same context as the
// commands, so the window's translated() finds them.
const std::array<MenuInfo, 4> menus{{
    {QT_TRANSLATE_NOOP("torv::ui::Commands", "&File"), fileMenu},
    {QT_TRANSLATE_NOOP("torv::ui::Commands", "&Device"), deviceMenu},
    {QT_TRANSLATE_NOOP("torv::ui::Commands", "&View"), viewMenu},
    {QT_TRANSLATE_NOOP("torv::ui::Commands", "&Help"), helpMenu},
}};

// The toolbar reuses the same commands as the menus; each listed command takes its icon from
// toolIcon, so a command added here without a case there gets no icon.
const std::array<MenuEntry, 10> toolbar{{{C::Setup},
                                         separator,
                                         {C::Load},
                                         separator,
                                         {C::Blank},
                                         {C::Erase},
                                         {C::Program},
                                         {C::Verify},
                                         separator,
                                         {C::Epv}}};

} // namespace

std::span<const CommandInfo> commandTable()
{
    // Converts to a span over all 16 entries in enumerator order; createActions walks it to build
    // one action per command.
    return commands;
}

const CommandInfo& commandInfo(Command command)
{
    // Indexes by the enumerator's value, so the table must list the commands in the order of the
    // enum: entry 0 Load, 1 Quit, and so on to 15 About. A value outside 0..15 makes at() throw
    // std::out_of_range instead of reading past the table.
    return commands.at(static_cast<size_t>(command));
}

std::optional<app::PendingCommand> deviceCommand(Command command)
{
    using P = app::PendingCommand;
    // Only the nine commands that run on the target device map to a PendingCommand; Load, Quit,
    // Setup, Connect, the two view toggles and About give nullopt, and MainWindow::onCommand
    // handles them itself or through other controller calls.
    switch (command) {
    case C::Blank:
        return P::Blank;
    case C::Erase:
        return P::Erase;
    case C::Program:
        return P::Program;
    case C::Verify:
        return P::Verify;
    case C::Security:
        return P::Security;
    case C::Checksum:
        return P::Checksum;
    case C::Epv:
        return P::Epv;
    case C::Signature:
        return P::Signature;
    case C::GetSecurity:
        return P::GetSecurity;
    default:
        return std::nullopt;
    }
}

std::span<const MenuInfo> menuTable()
{
    return menus;
}

std::span<const MenuEntry> toolbarTable()
{
    return toolbar;
}

} // namespace torv::ui
