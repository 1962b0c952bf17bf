#include "control/files/load_reader.h"

#include "control/files/load_decoder.h"
#include "control/files/load_progress.h"
#include "control/files/text_fetch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <span>

namespace torv::loadfile {
namespace {

// Reader stages, in the order the file goes through them.
enum class Stage {
    FillImage,     // the image all 0xFF, while the fetch thread reads the file
    Buffer,        // convert the records that have arrived, until the whole file is read
    AddressScan,   // announce the scan
    MakeTemporary, // announce the image
    MakeBinary,    // one record per pass, up to the end record
    Finish,        // range, length and checksum
    Done,          // converted or failed: only a close request is awaited
};

// How far the conversion got while the file was still being read.
enum class Ahead {
    Converting, // records are converted as the text arrives
    Stopped,    // no image, or a damaged record: the rest waits for the whole text
    Ended,      // the end record has been read
};

// How long the reader waits for more of the text before it looks for a close
// request again.
constexpr std::chrono::milliseconds kTextWait{5};

constexpr char kErrorText[] = "Error read HEX file.";

class Reader {
public:
    explicit Reader(LoadHandle& handle) : handle_(handle), record_(handle.record) {}

    void run()
    {
        while (stage_ != Stage::Done) {
            if (quitRequested()) {
                return;
            }
            step();
        }
        waitForQuit();
    }

private:
    void step()
    {
        switch (stage_) {
        case Stage::FillImage:
            stepFillImage();
            break;
        case Stage::Buffer:
            stepBuffer();
            break;
        case Stage::AddressScan:
            stepAddressScan();
            break;
        case Stage::MakeTemporary:
            stepMakeTemporary();
            break;
        case Stage::MakeBinary:
            stepMakeBinary();
            break;
        case Stage::Finish:
            stepFinish();
            break;
        case Stage::Done:
            break;
        }
    }

    // The image (mapped at the open) is filled while the first part of the
    // file is read; it is announced only after the file has been read.
    void stepFillImage()
    {
        if (handle_.image.data() != nullptr) {
            const std::span<uint8_t> image(handle_.image.data(), kImageBufferSize);
            fillBlank(image);
            decoder_.begin({record_.fileBuffer, record_.fileSize}, image);
        } else {
            ahead_ = Ahead::Stopped; // MakeTemporary reports it
        }
        stage_ = Stage::Buffer;
    }

    void stepBuffer()
    {
        TextFetch& fetch = *handle_.fetch;
        const TextFetch::Progress progress = fetch.progress();
        switch (progress.outcome) {
        case TextFetch::Outcome::Failed:
            handle_.fetch.reset();
            fail(PRR_ERR_FILE_TYPE, 0, "the file could not be read whole");
            return;
        case TextFetch::Outcome::Whole:
            handle_.fetch.reset();
            writeLoadRecord(handle_, 1, PRR_OK, 80, 100, "buffering...OK");
            stage_ = Stage::AddressScan;
            return;
        case TextFetch::Outcome::Reading:
            break;
        }
        if (!convertAhead(progress.available)) {
            fetch.waitBeyond(progress.available, kTextWait);
        }
    }

    // Converts one step of records from the text that has arrived; false when
    // there is nothing to do until more arrives.
    bool convertAhead(size_t available)
    {
        if (ahead_ != Ahead::Converting || !decoder_.stepFitsIn(available)) {
            return false;
        }
        switch (decoder_.stepWithin(available)) {
        case RecordOutcome::Next:
            break;
        case RecordOutcome::End:
            ahead_ = Ahead::Ended;
            break;
        case RecordOutcome::Damaged: // read again with the whole text, which tells why
            ahead_ = Ahead::Stopped;
            break;
        }
        return true;
    }

    void stepAddressScan()
    {
        writeLoadRecord(handle_, 2, PRR_OK, 83, 100, "address scan...");
        stage_ = Stage::MakeTemporary;
    }

    void stepMakeTemporary()
    {
        if (handle_.image.data() == nullptr) {
            fail(PRR_ERR_FILE_TYPE, 0, "no memory for the image");
            return;
        }
        record_.imageData = handle_.image.data();
        writeLoadRecord(handle_, 3, PRR_OK, 86, 100, "make temporary...");
        stage_ = Stage::MakeBinary;
    }

    void stepMakeBinary()
    {
        if (ahead_ != Ahead::Ended) {
            switch (decoder_.step()) {
            case RecordOutcome::Next:
                return;
            case RecordOutcome::Damaged:
                fail(PRR_ERR_PARAMETER, decoder_.failLine(), decoder_.failText());
                return;
            case RecordOutcome::End:
                break;
            }
        }
        writeLoadRecord(handle_, 4, PRR_OK, 90, 100, "make binary...");
        stage_ = Stage::Finish;
    }

    void stepFinish()
    {
        DecodedRange range;
        if (!decoder_.finish(range)) {
            fail(PRR_ERR_PARAMETER, decoder_.failLine(), decoder_.failText());
            return;
        }
        record_.rangeStart = range.rangeStart;
        record_.rangeEnd = range.rangeEnd;
        record_.imageStart = range.imageStart;
        record_.imageLength = range.imageLength;
        record_.imageChecksum = range.imageChecksum;
        setStatus(PRR_LOAD_COMPLETE);
        writeLoadRecord(handle_, 5, PRR_OK, 100, 100, "Success read HEX file.");
        stage_ = Stage::Done;
    }

    // The failure record; the line and reason stay in the handle for the
    // front ends, written before the status that lets them look.
    void fail(int code, uint32_t line, const std::string& reason)
    {
        record_.failLine = line;
        const size_t length = std::min(reason.size(), sizeof record_.failText - 1);
        std::memcpy(record_.failText, reason.data(), length);
        record_.failText[length] = '\0';
        setStatus(PRR_LOAD_FAILED);
        writeLoadRecord(handle_, 5, code, 0, 0, kErrorText);
        stage_ = Stage::Done;
    }

    void setStatus(int32_t status)
    {
        std::atomic_ref<int32_t>(record_.status).store(status, std::memory_order_release);
    }

    // The close request, looked for between two steps. The queue's lock is
    // taken only when something was posted since the last look.
    bool quitRequested()
    {
        const uint32_t posts = handle_.posts.load(std::memory_order_acquire);
        if (posts == checkedPosts_) {
            return false;
        }
        auto message = handle_.queue.peek(PRR_MSG_FIRST, PRR_MSG_RESET);
        if (!message) {
            checkedPosts_ = posts;
            return false;
        }
        return message->code == PRR_MSG_QUIT;
    }

    void waitForQuit()
    {
        while (auto message = handle_.queue.get(PRR_MSG_FIRST, PRR_MSG_LAST)) {
            if (message->code == PRR_MSG_QUIT) {
                return;
            }
        }
    }

    LoadHandle& handle_;
    LoadImage& record_;
    Stage stage_ = Stage::FillImage;
    Ahead ahead_ = Ahead::Converting;
    LoadDecoder decoder_;
    uint32_t checkedPosts_ = 0;
};

} // namespace

void runReader(std::shared_ptr<LoadHandle> handle)
{
    Reader(*handle).run();
    handle->markEnded();
}

} // namespace torv::loadfile
