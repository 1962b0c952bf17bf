/*
 * Carries a change notice to a separately running receiver through a shared-memory slot holding
 * the receiver's id and an abstract Unix datagram socket named after that id. A receiver binds its
 * socket first and then writes its id into the slot; a sender reads the id, builds a 24-byte
 * datagram and sends it without blocking. The receiver's destructor clears the slot only while it
 * still holds its own id, so a newer receiver that took the slot over is left alone. Numbers in
 * the slot and on the wire are written byte by byte in little-endian order, so host byte order
 * does not matter.
 */
#include "platform/notify/change_notice.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <span>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace torv::platform {

namespace {

// Three 8-byte numbers: message, wParam, lParam.
constexpr std::size_t noticeSize = 24;
// 264 + 8 = 272 bytes, so the mapping must reach the end of the id slot.
constexpr std::size_t mappingSize = changeNoticeIdOffset + sizeof(std::uint64_t);

void putLittle(std::span<unsigned char, 8> out, std::uint64_t value)
{
    // Lowest byte first: 0x0102 is stored as 02 01 00 00 00 00 00 00.
    for (unsigned char& byte : out) {
        byte = static_cast<unsigned char>(value & 0xFFU);
        value >>= 8;
    }
}

std::uint64_t getLittle(std::span<const unsigned char, 8> in)
{
    std::uint64_t value = 0;
    // Reads from the last byte back to the first, so the first byte ends up lowest, which undoes
    // putLittle.
    for (std::size_t i = in.size(); i > 0; --i) {
        value = (value << 8) | in[i - 1];
    }
    return value;
}

// The socket address of `id` in the abstract namespace, and its length.
socklen_t socketAddress(std::uint64_t id, sockaddr_un& address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    std::string name = "PIP_PmHwnd." + std::to_string(id);
    // sun_path[0] stays 0, which places the name in the abstract namespace: no file is created,
    // and the name disappears when the socket closes.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    // The length covers the leading zero byte and the name without a terminator, because an
    // abstract name is matched on exactly these bytes.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// The id published in the mapping, 0 when there is none.
std::uint64_t publishedId(const std::string& mapping)
{
    int fd = ::shm_open(mapping.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    struct stat info {};
    std::uint64_t id = 0;
    // A mapping shorter than 272 bytes has no id slot and is read as id 0.
    if (::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) >= mappingSize) {
        void* view = ::mmap(nullptr, mappingSize, PROT_READ, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            std::array<unsigned char, 8> bytes{};
            std::memcpy(bytes.data(), static_cast<const unsigned char*>(view) + changeNoticeIdOffset,
                        bytes.size());
            id = getLittle(bytes);
            ::munmap(view, mappingSize);
        }
    }
    ::close(fd);
    return id;
}

// Writes `id` into the mapping; with `onlyIf`, only when it holds that id now.
bool publishId(const std::string& mapping, std::uint64_t id, std::optional<std::uint64_t> onlyIf, bool create)
{
    // When create is set, a missing mapping is created with mode 0644 so that other processes can
    // read the id.
    int fd = ::shm_open(mapping.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    bool done = false;
    if (::fstat(fd, &info) == 0 &&
        (static_cast<std::size_t>(info.st_size) >= mappingSize || ::ftruncate(fd, mappingSize) == 0)) {
        void* view = ::mmap(nullptr, mappingSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (view != MAP_FAILED) {
            auto* bytes = static_cast<unsigned char*>(view) + changeNoticeIdOffset;
            std::array<unsigned char, 8> now{};
            std::memcpy(now.data(), bytes, now.size());
            // With onlyIf, the write happens only when the slot holds that id; the destructor
            // relies on this to clear only its own id.
            if (!onlyIf || getLittle(now) == *onlyIf) {
                std::array<unsigned char, 8> next{};
                putLittle(next, id);
                std::memcpy(bytes, next.data(), next.size());
                done = true;
            }
            ::munmap(view, mappingSize);
        }
    }
    ::close(fd);
    return done;
}

} // namespace

NoticeResult postChangeNotice(std::uint64_t message, std::uint64_t wParam, std::int64_t lParam,
                              const std::string& mapping)
{
    std::uint64_t id = publishedId(mapping);
    // Id 0 means that no receiver has published itself.
    if (id == 0) {
        return NoticeResult::noMapping;
    }
    std::array<unsigned char, noticeSize> datagram{};
    std::span<unsigned char, noticeSize> view(datagram);
    putLittle(view.subspan<0, 8>(), message);
    putLittle(view.subspan<8, 8>(), wParam);
    // The signed lParam is sent as its two's-complement bits and receive casts it back, so -1
    // arrives as -1.
    putLittle(view.subspan<16, 8>(), static_cast<std::uint64_t>(lParam));
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return NoticeResult::failed;
    }
    sockaddr_un address{};
    socklen_t length = socketAddress(id, address);
    // MSG_DONTWAIT makes a full receive queue fail at once instead of blocking, and MSG_NOSIGNAL
    // keeps a failed send from raising SIGPIPE.
    ssize_t sent = ::sendto(fd, datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), length);
    // errno is saved here because close may change it.
    int why = errno;
    ::close(fd);
    if (sent == static_cast<ssize_t>(datagram.size())) {
        return NoticeResult::sent;
    }
    // ECONNREFUSED or ENOENT means the published id names no bound socket, as when a receiver
    // ended without clearing the slot.
    return (why == ECONNREFUSED || why == ENOENT) ? NoticeResult::noReceiver : NoticeResult::failed;
}

ChangeNoticeReceiver::ChangeNoticeReceiver(std::uint64_t id, const std::string& mapping)
    : id_(id), mapping_(mapping)
{
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) {
        return;
    }
    sockaddr_un address{};
    socklen_t length = socketAddress(id, address);
    // Binding fails when another socket already holds this id's name; the receiver then stays not
    // ready and publishes nothing.
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(socket_);
        socket_ = -1;
        return;
    }
    // The id is published only after the bind succeeds, so a sender that reads it finds a bound
    // socket.
    published_ = publishId(mapping_, id_, std::nullopt, true);
}

ChangeNoticeReceiver::~ChangeNoticeReceiver()
{
    // The slot is reset to 0 only while it still holds id_, and the mapping is removed only then;
    // if another receiver has taken over, both are left as they are.
    if (published_ && publishId(mapping_, 0, id_, false)) {
        ::shm_unlink(mapping_.c_str());
    }
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

std::optional<ChangeNotice> ChangeNoticeReceiver::receive(std::chrono::milliseconds timeout)
{
    if (socket_ < 0) {
        return std::nullopt;
    }
    // One deadline covers the whole call, so interrupted polls and dropped datagrams do not
    // lengthen the wait.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        pollfd wait{socket_, POLLIN, 0};
        // The remaining time is clamped at 0, so a zero timeout or a passed deadline polls once
        // without waiting.
        int ready = ::poll(&wait, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return std::nullopt;
        }
        // One spare byte: a longer datagram fills all 25 bytes and is then dropped, instead of
        // being cut down to a 24-byte datagram that would look valid.
        std::array<unsigned char, noticeSize + 1> buffer{};
        ssize_t got = ::recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (got != static_cast<ssize_t>(noticeSize)) {
            // A datagram of the wrong size has already been removed by recv, and the loop waits
            // again for the rest of the time.
            continue;
        }
        std::span<const unsigned char, noticeSize + 1> view(buffer);
        ChangeNotice notice;
        notice.message = getLittle(view.subspan<0, 8>());
        notice.wParam = getLittle(view.subspan<8, 8>());
        notice.lParam = static_cast<std::int64_t>(getLittle(view.subspan<16, 8>()));
        return notice;
    }
}

} // namespace torv::platform
