// hex-info --dump: imageLength bytes from imageStart, never read past the
// 2 MiB image.
#include "cli/info_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <unistd.h>
#include <vector>

namespace torv::cli {
namespace {

std::vector<uint8_t> readBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct DumpFixture : ::testing::Test {
    std::unique_ptr<LoadImage> image = std::make_unique<LoadImage>();
    std::vector<uint8_t> data = std::vector<uint8_t>(PRR_IMAGE_SIZE, 0xFF);
    std::string path =
        (std::filesystem::temp_directory_path() / ("torv-cli-dump-" + std::to_string(getpid()))).string();

    DumpFixture()
    {
        image->imageData = data.data();
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<uint8_t>(i * 7);
        }
    }
    ~DumpFixture() override { std::filesystem::remove(path); }
};

TEST_F(DumpFixture, WritesTheImageWindow)
{
    image->imageStart = 0x1230;
    image->imageLength = 0x200;
    std::string error;
    ASSERT_TRUE(dumpImage(*image, path, error)) << error;
    std::vector<uint8_t> expected(data.begin() + 0x1230, data.begin() + 0x1430);
    EXPECT_EQ(readBytes(path), expected);
}

TEST_F(DumpFixture, BytesPastTheImageAreBlank)
{
    // Data ending at the last address: imageLength reaches 0xF0 bytes past the image.
    image->imageStart = 0x1FFFF0;
    image->imageLength = 0x100;
    std::string error;
    ASSERT_TRUE(dumpImage(*image, path, error)) << error;
    std::vector<uint8_t> bytes = readBytes(path);
    ASSERT_EQ(bytes.size(), 0x100u);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 16, data.begin() + 0x1FFFF0));
    EXPECT_TRUE(std::all_of(bytes.begin() + 16, bytes.end(), [](uint8_t b) { return b == 0xFF; }));
}

// The dump is written over whatever the path held: the file ends up holding
// the dump's bytes alone, whether it was missing, shorter, as long or longer.
TEST_F(DumpFixture, WhatThePathHeldBeforeIsReplaced)
{
    image->imageStart = 0x1000;
    image->imageLength = 0x300;
    const std::vector<uint8_t> expected(data.begin() + 0x1000, data.begin() + 0x1300);
    for (const size_t before : {size_t{0}, size_t{0x10}, size_t{0x300}, size_t{0x2000}}) {
        SCOPED_TRACE(testing::Message() << "held " << before << " bytes");
        std::filesystem::remove(path);
        if (before > 0) {
            std::ofstream(path, std::ios::binary)
                .write(std::string(before, 'x').data(), static_cast<std::streamsize>(before));
        }
        std::string error;
        ASSERT_TRUE(dumpImage(*image, path, error)) << error;
        EXPECT_EQ(readBytes(path), expected);
    }
}

TEST_F(DumpFixture, UnwritableTargetIsAnError)
{
    image->imageLength = 0x100;
    std::string error;
    EXPECT_FALSE(dumpImage(*image, "/nonexistent-dir/x.bin", error));
    EXPECT_NE(error.find("/nonexistent-dir/x.bin"), std::string::npos);
}

} // namespace
} // namespace torv::cli
