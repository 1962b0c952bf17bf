// Placeholder until the serial link is written: no port ever opens.
#include "control/core/serial_link.h"
#include "control/torvctl.h"

namespace torv {

// Binds the caller's port field by reference and keeps the wake pointer; the field is set to -1 at
// once, so readers of the context see the closed mark from construction on.
SerialLink::SerialLink(intptr_t& portField, const platform::WakeSignal* wake) : portField_(portField), wake_(wake)
{
    portField_ = -1;
}
SerialLink::~SerialLink() = default;
// Each call fails with PRR_ERR_PORT_OPEN and fd_ stays -1, so isOpen() stays false and
// signatureReadStart returns PRR_ERR_NOT_CONNECTED.
int SerialLink::open(uint16_t) { return PRR_ERR_PORT_OPEN; }
void SerialLink::close() {}
int SerialLink::setLine(uint32_t) { return PRR_ERR_PORT_SETTING; }
int SerialLink::setReadTimeout(uint32_t) { return PRR_ERR_PORT_SETTING; }
int SerialLink::write(std::span<const uint8_t>) { return PRR_ERR_PORT_WRITE; }
int SerialLink::read(std::span<uint8_t>) { return PRR_ERR_PORT_READ; }
void SerialLink::purgeInput() {}
int SerialLink::raiseRts() { return 0; }
int SerialLink::lowerRts() { return 0; }

} // namespace torv
