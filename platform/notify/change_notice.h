// The change notification to an outside program: the receiver publishes its
// id as a 64-bit little-endian number at offset 264 of the POSIX shared
// memory "/PIP_PmHwnd.mem" (0 = none); posting message m sends one datagram
// of three 64-bit little-endian numbers (m, wParam, lParam) to the abstract
// Unix datagram socket "PIP_PmHwnd.<id in decimal>". Nothing is ever sent to
// a process (no signals).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace torv::platform {

inline constexpr const char* changeNoticeMapping = "/PIP_PmHwnd.mem";
inline constexpr std::size_t changeNoticeIdOffset = 264;
inline constexpr std::uint32_t registrationChangedMessage = 2528;

enum class NoticeResult {
    sent,
    noMapping,  // no shared memory, too short, or id 0: nobody to tell (not an error)
    noReceiver, // the id names no socket any more (not an error)
    failed      // the datagram could not be sent for another reason
};

// Posts a message to the receiver published in `mapping`. Thread-safe.
[[nodiscard]] NoticeResult postChangeNotice(std::uint64_t message, std::uint64_t wParam, std::int64_t lParam,
                                            const std::string& mapping = changeNoticeMapping);

struct ChangeNotice {
    std::uint64_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
};

// A receiver (for tests, and for an outside program's stand-in): binds the
// abstract socket of `id`, creates the shared memory and publishes the id in
// it; on destruction it sets the id back to 0 when it is still its own and
// removes the shared memory. Not copyable; use from one thread at a time.
class ChangeNoticeReceiver {
public:
    ChangeNoticeReceiver(std::uint64_t id, const std::string& mapping = changeNoticeMapping);
    ~ChangeNoticeReceiver();
    ChangeNoticeReceiver(const ChangeNoticeReceiver&) = delete;
    ChangeNoticeReceiver& operator=(const ChangeNoticeReceiver&) = delete;

    [[nodiscard]] bool ready() const { return socket_ >= 0 && published_; }
    // The next notice, or nothing after `timeout`. A datagram that is not
    // exactly 24 bytes is dropped.
    [[nodiscard]] std::optional<ChangeNotice> receive(std::chrono::milliseconds timeout);

private:
    std::uint64_t id_;
    std::string mapping_;
    int socket_ = -1;
    bool published_ = false;
};

} // namespace torv::platform
