// Tests of the "soundfile.loader" plug-in against hostile input: files that
// are no regular files, headers that declare more frames than the file holds
// (watched through the largest heap block asked for while loading), pointer
// elements that are no sample matrix, and compressed files that really do
// hold many frames in few bytes. Starts the audio library with the build's
// extension folder, so the loader plug-in is registered.

#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "VVAudioObject.h"
#include "VVAudioSignal.h"
#include "VVDSP.h"
#include "VVGlobalsCache.h"
#include "VVObject.h"
#include "VVSampleMatrix.h"
#include "VVSymbol.h"
#include "VVValue.h"
// The plug-in's allocations come through the hook's operator new too: the
// largest block asked for while loading is watched through it.
#include "../Foundation/VVAllocationHook.h"
#include "VVDSPTestStart.h"

namespace {

namespace fs = std::filesystem;

/// A FLAC stream of only its signature and STREAMINFO block (42 bytes),
/// declaring `frames` frames of 16-bit mono at 44100 Hz and holding none.
void writeFlacHeader(const fs::path& path, std::uint64_t frames) {
    std::vector<unsigned char> bytes = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};
    auto put = [&](std::uint64_t number, int size) {
        for (int i = size - 1; i >= 0; --i)
            bytes.push_back(static_cast<unsigned char>(number >> (8 * i)));
    };
    put(4096, 2); // smallest block
    put(4096, 2); // largest block
    put(0, 3);    // frame sizes unknown
    put(0, 3);
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of frames.
    put((std::uint64_t{44100} << 44) | (std::uint64_t{0} << 41) | (std::uint64_t{15} << 36) |
            (frames & 0xFFFFFFFFFull),
        8);
    put(0, 8); // no checksum
    put(0, 8);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

/// A real FLAC file written through libsndfile: frames × 1 channel.
void writeFlac(const fs::path& path, const std::vector<double>& samples) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_double(file, samples.data(), static_cast<sf_count_t>(samples.size())),
              static_cast<sf_count_t>(samples.size()));
    sf_close(file);
}

class VVSoundfileLoaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        VVStartDSPForTests();
        sFolder = fs::temp_directory_path() /
                  ("zelmio-soundfile-loader-" + std::to_string(static_cast<long>(getpid())));
        fs::create_directories(sFolder);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        fs::remove_all(sFolder, ignored);
    }

    VVSampleMatrix& matrix() { return *static_cast<VVSampleMatrix*>(mHandle.instance()); }
    static VVValue path(const fs::path& file) { return VVValue(VVSymbol(file.c_str())); }
    void expectUnchanged() {
        EXPECT_EQ(matrix().getFrameCount(), 3);
        EXPECT_EQ(matrix().getChannelCount(), 1);
        const double* samples = matrix().getSamples();
        EXPECT_EQ(std::vector<double>(samples, samples + 3), (std::vector<double>{1, 2, 3}));
    }
    void SetUp() override {
        ASSERT_EQ(matrix().setLengthInSamples(VVValue(std::int32_t{3})), kVVErrNone);
        double* samples = matrix().getSamples();
        std::copy_n(std::vector<double>{1, 2, 3}.data(), 3, samples);
    }

    static fs::path sFolder;
    VVObject mHandle{kVVSym_samplematrix, VVValue(static_cast<void*>(nullptr))};
    VVValue mNone;
};

fs::path VVSoundfileLoaderTest::sFolder;

//==============================================================================
TEST_F(VVSoundfileLoaderTest, AHeaderDeclaringMoreThanTheFileHoldsIsRefusedWithoutAllocating) {
    // 268 million frames (2 GB as float64) in 42 bytes; and a count a short
    // file could hold but does not.
    for (const std::uint64_t frames : {std::uint64_t{268'435'455}, std::uint64_t{1000}}) {
        SCOPED_TRACE(frames);
        const fs::path file = sFolder / ("declared-" + std::to_string(frames) + ".flac");
        writeFlacHeader(file, frames);
        ASSERT_EQ(fs::file_size(file), 42u);
        for (const bool resize : {false, true}) {
            vvLargestAllocation = 0;
            const VVErr err = resize ? matrix().resizeThenLoad(path(file), mNone)
                                     : matrix().load(path(file), mNone);
            EXPECT_EQ(err, kVVErrInvalidValue);
            EXPECT_LT(vvLargestAllocation.load(), std::size_t{1} << 20);
            expectUnchanged();
        }
    }
}

TEST_F(VVSoundfileLoaderTest, CompressedFilesHoldingManyFramesInFewBytesLoad) {
    struct Case {
        const char* label;
        std::vector<double> samples;
    };
    std::vector<double> ramp(20000);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double>(static_cast<int>(i % 512) - 256) / 512.0;
    const Case cases[] = {
        {"two million frames of silence", std::vector<double>(2'000'000, 0.0)},
        {"a repeating ramp", ramp},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = sFolder / "real.flac";
        writeFlac(file, c.samples);
        ASSERT_EQ(matrix().resizeThenLoad(path(file), mNone), kVVErrNone);
        ASSERT_EQ(matrix().getFrameCount(), static_cast<std::int32_t>(c.samples.size()));
        EXPECT_EQ(matrix().getChannelCount(), 1);
        EXPECT_EQ(matrix().getSampleRate(), 48000u);
        const double* samples = matrix().getSamples();
        EXPECT_TRUE(std::equal(c.samples.begin(), c.samples.end(), samples));
        SetUp();
    }
}

TEST_F(VVSoundfileLoaderTest, EntriesThatAreNoRegularFilesAreRefusedWithoutBlocking) {
    // Opening a FIFO for reading by name would wait for a writer for good.
    const fs::path fifo = sFolder / "pipe.wav";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path paths[] = {fifo, sFolder, "/dev/null"};
    for (const fs::path& entry : paths) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(matrix().load(path(entry), mNone), kVVErrInvalidValue);
        EXPECT_EQ(matrix().resizeThenLoad(path(entry), mNone), kVVErrInvalidValue);
        expectUnchanged();
    }
}

TEST_F(VVSoundfileLoaderTest, APointerToAnObjectOfAnotherClassIsNotTakenForAMatrix) {
    const fs::path file = sFolder / "ramp.flac";
    writeFlac(file, std::vector<double>(64, 0.25));
    VVObject signal(kVVSym_audiosignal, VVValue(std::int32_t{1}));
    ASSERT_TRUE(signal.valid());
    const VVAudioObject loader(VVSymbol("soundfile.loader"), VVValue(static_cast<void*>(nullptr)));
    ASSERT_TRUE(loader.valid());
    for (const char* message : {"load", "resizeThenLoad"}) {
        SCOPED_TRACE(message);
        VVValue request(static_cast<void*>(signal.instance()));
        request.append(VVSymbol(file.c_str()));
        const VVValue reply = loader.send(VVSymbol(message), request);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(reply[0].error(), kVVErrInvalidValue);
    }
    // The matrix itself still loads through the same loader.
    VVValue request(static_cast<void*>(mHandle.instance()));
    request.append(VVSymbol(file.c_str()));
    EXPECT_EQ(loader.send(VVSymbol("resizeThenLoad"), request)[0].error(), kVVErrNone);
    EXPECT_EQ(matrix().getFrameCount(), 64);
}

} // namespace
