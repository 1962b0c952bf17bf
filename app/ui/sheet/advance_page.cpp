/*
 * Builds the Advance page as two groups of check boxes plus a reset box and keeps them in step
 * with sheet_.advance. The four command options write 0 or 1 straight into their page field; the
 * four security flags and the reset box go through SetupSheet methods and then refresh(), so the
 * boxes show whatever the core kept. refresh() reads every page value back through showCheck,
 * which blocks the boxes' signals while it sets them.
 */
#include "app/ui/sheet/advance_page.h"

#include "app/ui/sheet/sheet_controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <QVBoxLayout>

namespace torv::ui {

namespace {

bool isSet(int32_t value)
{
    // Any non-zero value counts as checked, not just 1.
    return value != 0;
}

int32_t valueOf(bool checked)
{
    return checked ? 1 : 0;
}

} // namespace

AdvancePageWidget::AdvancePageWidget(torv::app::SetupSheet& sheet, QWidget* parent)
    : QWidget(parent), sheet_(sheet)
{
    setObjectName("advancePage");
    auto* layout = new QVBoxLayout(this);
    auto* options = new QGroupBox(tr("Command options"), this);
    (void)new QVBoxLayout(options);
    blankBeforeErase_ = addBox(options, tr("Blank check before Erase"), "blankBeforeEraseBox");
    verifyAfterProgram_ = addBox(options, tr("Read verify after Program"), "verifyAfterProgramBox");
    securityAfterProgram_ = addBox(options, tr("Security flag after Program"), "securityAfterProgramBox");
    checksumAfterProgram_ = addBox(options, tr("Checksum after Program"), "checksumAfterProgramBox");
    layout->addWidget(options);
    auto* security = new QGroupBox(tr("Security flag settings"), this);
    (void)new QVBoxLayout(security);
    disableChipErase_ = addBox(security, tr("Disable Chip Erase"), "disableChipEraseBox");
    disableBlockErase_ = addBox(security, tr("Disable Block Erase"), "disableBlockEraseBox");
    disableProgram_ = addBox(security, tr("Disable Program"), "disableProgramBox");
    disableBootBlock_ =
        addBox(security, tr("Disable Boot block cluster reprogramming"), "disableBootBlockBox");
    layout->addWidget(security);
    reset_ = new QCheckBox(tr("Target Reset Message"), this);
    reset_->setObjectName("advanceResetBox");
    layout->addWidget(reset_);
    layout->addStretch(1);
    connectEvents();
}

QCheckBox* AdvancePageWidget::addBox(QWidget* group, const QString& text, const char* name)
{
    auto* box = new QCheckBox(text, group);
    box->setObjectName(name);
    // The group must already have a layout, or layout() gives no layout to add to.
    group->layout()->addWidget(box);
    return box;
}

void AdvancePageWidget::connectEvents()
{
    torv::app::AdvancePage& page = sheet_.advance;
    // The plain boxes only carry their value.
    const std::pair<QCheckBox*, int32_t*> plain[] = {
        {blankBeforeErase_, &page.blankBeforeErase},
        {verifyAfterProgram_, &page.verifyAfterProgram},
        {securityAfterProgram_, &page.securityAfterProgram},
        {checksumAfterProgram_, &page.checksumAfterProgram},
    };
    for (const auto& entry : plain) {
        int32_t* value = entry.second;
        // The lambda keeps a pointer into the sheet's page, so the sheet must outlive this widget;
        // no refresh follows because the box already shows the clicked state.
        connect(entry.first, &QCheckBox::clicked, this, [value](bool checked) { *value = valueOf(checked); });
    }
    connect(disableChipErase_, &QCheckBox::clicked, this, [this](bool checked) {
        // Refreshing after the core's handler makes the boxes show the value the core kept, which
        // may differ from the click.
        sheet_.disableChipEraseClicked(checked);
        refresh();
    });
    connect(disableBlockErase_, &QCheckBox::clicked, this, [this](bool checked) {
        sheet_.disableBlockEraseClicked(checked);
        refresh();
    });
    connect(disableProgram_, &QCheckBox::clicked, this, [this](bool checked) {
        sheet_.disableProgramClicked(checked);
        refresh();
    });
    connect(disableBootBlock_, &QCheckBox::clicked, this, [this](bool checked) {
        sheet_.disableBootBlockClicked(checked);
        refresh();
    });
    connect(reset_, &QCheckBox::clicked, this, [this](bool checked) {
        sheet_.advanceResetClicked(checked);
        refresh();
    });
}

void AdvancePageWidget::refresh()
{
    const torv::app::AdvancePage& page = sheet_.advance;
    // The reset box is shown only when visibleReset is exactly 1; any other value hides it.
    reset_->setVisible(page.visibleReset == 1);
    showCheck(reset_, isSet(page.resetMessage));
    // Only these three boxes follow optionBoxesEnabled; securityAfterProgram_ and the security
    // flags keep their enabled state.
    for (QCheckBox* box : {blankBeforeErase_, verifyAfterProgram_, checksumAfterProgram_}) {
        box->setEnabled(page.optionBoxesEnabled);
    }
    showCheck(blankBeforeErase_, isSet(page.blankBeforeErase));
    showCheck(verifyAfterProgram_, isSet(page.verifyAfterProgram));
    showCheck(securityAfterProgram_, isSet(page.securityAfterProgram));
    showCheck(checksumAfterProgram_, isSet(page.checksumAfterProgram));
    showCheck(disableChipErase_, isSet(page.disableChipErase));
    showCheck(disableBlockErase_, isSet(page.disableBlockErase));
    showCheck(disableProgram_, isSet(page.disableProgram));
    showCheck(disableBootBlock_, isSet(page.disableBootBlock));
}

} // namespace torv::ui
