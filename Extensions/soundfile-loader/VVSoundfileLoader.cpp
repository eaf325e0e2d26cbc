// The extension plug-in "soundfile_loader.vvdll": registers the class
// "soundfile.loader", through which sample matrices load sound files. It
// reads every format libsndfile reads (WAV, AIFF, FLAC among them).
//
// Messages, each with the input [pointer to a VVSampleMatrix, file path (a
// symbol or a string)]; the output becomes one error element, kVVErrNone on
// success:
// - "load": fills the matrix in its present shape: the file's frames and
//   channels that fit are copied, the samples beyond them become 0; the
//   matrix's sample rate is kept.
// - "resizeThenLoad": shapes the matrix to the file's frames and channels,
//   takes the file's sample rate and copies every sample.
// The pointer element must be null or point to an object; one of another
// class than the sample matrix is refused. The whole file is read before the
// matrix is touched, so a failure leaves the matrix as it was. The path is
// opened once, without blocking, and read through that descriptor when it is
// a regular file (never handed to a shell). The samples are read step by
// step, so memory follows what the file holds, and a header declaring more
// frames than the file's size can hold is refused before anything is read.
// Failures: kVVErrInvalidValue for a missing or null matrix pointer, an
// object that is no sample matrix, a missing, empty or non-text path, a path
// that is no regular file and a file libsndfile cannot read (or reads short,
// declares more than it can hold, or holds no frame for "resizeThenLoad");
// kVVErrInvalidType for a matrix not laid out as float64 samples;
// kVVErrAllocFailed for data a matrix cannot hold or memory that cannot be
// had.
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "VVBase.h"
#include "VVEnvironment.h"
#include "VVObjectBase.h"
#include "VVSampleMatrix.h"
#include "VVString.h"
#include "VVSymbol.h"
#include "VVValue.h"

namespace {

struct SoundFileCloser {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};
using SoundFileHandle = std::unique_ptr<SNDFILE, SoundFileCloser>;

/// A whole sound file, interleaved by frame.
struct SoundData {
    std::vector<double> samples;
    std::int64_t frames = 0;
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
};

/// The largest block a matrix lays out, in bytes.
constexpr std::int64_t kMaximumBytes = std::numeric_limits<std::int32_t>::max();

/// The path text of a symbol or string element; false for other kinds, an
/// empty text and a text with an embedded NUL (it would name another file).
bool pathOf(const VVElement& element, std::string_view& path) {
    if (element.type() == kVVDataTypeSymbol)
        path = element.symbol().view();
    else if (element.type() == kVVDataTypeString && element.string() != nullptr)
        path = element.string()->view();
    else
        return false;
    return !path.empty() && path.find('\0') == std::string_view::npos;
}

/// Frames read from the file per step: the samples held grow with what the
/// file really yields, never with what its header claims.
constexpr sf_count_t kFramesPerRead = 16384;

/// The most samples one byte of a file may stand for. A losslessly compressed
/// block of constant samples packs some ten thousand samples a byte; a header
/// claiming more than this for the file's size is damaged or hostile.
constexpr std::int64_t kMaximumSamplesPerByte = 32768;

/// An open file descriptor, closed when it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) noexcept : mFd(fd) {}
    Descriptor(Descriptor&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (mFd >= 0)
            ::close(mFd);
    }
    int get() const noexcept { return mFd; }

private:
    int mFd;
};

/// Opens path once, without blocking on a pipe or a device, and answers its
/// descriptor when it is a regular file (with its size in bytes), else a
/// closed one (-1). The kind is judged on the opened descriptor, so nothing
/// can be swapped in between the check and the read.
Descriptor openRegularFile(const char* path, std::int64_t& size) {
    Descriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Descriptor(-1);
    size = status.st_size;
    return file;
}

/// Reads the frames the file declares into data.samples, step by step;
/// false when the file yields fewer.
bool readFrames(SNDFILE* file, const SF_INFO& info, SoundData& data) {
    const auto channels = static_cast<std::size_t>(info.channels);
    std::int64_t frames = 0;
    while (frames < info.frames) {
        const sf_count_t wanted = std::min<sf_count_t>(kFramesPerRead, info.frames - frames);
        data.samples.resize(static_cast<std::size_t>(frames + wanted) * channels);
        const sf_count_t read = sf_readf_double(
            file, data.samples.data() + static_cast<std::size_t>(frames) * channels, wanted);
        if (read <= 0)
            break;
        frames += read;
    }
    data.samples.resize(static_cast<std::size_t>(frames) * channels);
    data.frames = frames;
    return frames == info.frames;
}

VVErr readSoundFile(const char* path, SoundData& data) {
    std::int64_t size = 0;
    const Descriptor descriptor = openRegularFile(path, size);
    if (descriptor.get() < 0)
        return kVVErrInvalidValue; // missing, a folder, a device or a pipe
    SF_INFO info{};
    // Closed before the descriptor it reads, which stays ours.
    const SoundFileHandle file(sf_open_fd(descriptor.get(), SFM_READ, &info, SF_FALSE));
    if (!file || info.channels < 1 || info.frames < 0 || info.samplerate < 1)
        return kVVErrInvalidValue;
    if (info.frames > size * kMaximumSamplesPerByte / info.channels)
        return kVVErrInvalidValue; // declares more than the file can hold
    if (info.frames > kMaximumBytes / static_cast<std::int64_t>(sizeof(double)) / info.channels)
        return kVVErrAllocFailed;
    try {
        if (!readFrames(file.get(), info, data))
            return kVVErrInvalidValue; // damaged or truncated
    } catch (const std::bad_alloc&) {
        return kVVErrAllocFailed;
    }
    data.channels = info.channels;
    data.sampleRate = info.samplerate;
    return kVVErrNone;
}

/// Copies the frames and channels that fit; the rest of the matrix becomes 0.
void copyInto(const SoundData& data, VVSampleMatrix& matrix) {
    double* samples = matrix.getSamples();
    const std::int64_t frames = matrix.getFrameCount();
    const std::int64_t channels = matrix.getChannelCount();
    const std::int64_t commonChannels = std::min<std::int64_t>(channels, data.channels);
    const std::int64_t commonFrames = std::min(frames, data.frames);
    for (std::int64_t f = 0; f < commonFrames; ++f) {
        const double* source = data.samples.data() + f * data.channels;
        double* destination = samples + f * channels;
        std::copy_n(source, commonChannels, destination);
        std::fill(destination + commonChannels, destination + channels, 0.0);
    }
    std::fill(samples + commonFrames * channels, samples + frames * channels, 0.0);
}

class VVSoundfileLoader : public VVObjectBase {
public:
    explicit VVSoundfileLoader(const VVValue& arguments) : VVObjectBase(arguments) {
        checkSetUp(registerMessage(VVSymbol("load"), &VVSoundfileLoader::load));
        checkSetUp(registerMessage(VVSymbol("resizeThenLoad"), &VVSoundfileLoader::resizeThenLoad));
    }

    VVErr load(const VVValue& input, VVValue& output) {
        output = loadInto(input, false);
        return kVVErrNone;
    }
    VVErr resizeThenLoad(const VVValue& input, VVValue& output) {
        output = loadInto(input, true);
        return kVVErrNone;
    }

private:
    static VVErr loadInto(const VVValue& input, bool resize) {
        std::string_view path;
        if (input.size() < 2 || input[0].pointer() == nullptr || !pathOf(input[1], path))
            return kVVErrInvalidValue;
        // The sample matrix hands itself over as the pointer element; an
        // object of any other class is refused, not written as samples.
        auto* matrix =
            dynamic_cast<VVSampleMatrix*>(static_cast<VVObjectBase*>(input[0].pointer()));
        if (matrix == nullptr)
            return kVVErrInvalidValue;
        if (!matrix->hasSampleLayout())
            return kVVErrInvalidType;

        SoundData data;
        // path ends at a NUL: a symbol's or a string's text always does.
        VVErr err = readSoundFile(path.data(), data);
        if (err != kVVErrNone)
            return err;
        if (resize) {
            if (data.frames == 0)
                return kVVErrInvalidValue; // a matrix holds at least one frame
            err = matrix->setDimensions(VVValue(static_cast<std::int32_t>(data.frames),
                                                static_cast<std::int32_t>(data.channels)));
            if (err != kVVErrNone)
                return err;
            (void)matrix->setSampleRate(VVValue(static_cast<std::uint32_t>(data.sampleRate)));
        }
        copyInto(data, *matrix);
        return kVVErrNone;
    }
};

VVObjectBase* instantiate(VVSymbol, VVValue arguments) {
    return new VVSoundfileLoader(arguments);
}

} // namespace

extern "C" __attribute__((visibility("default"))) VVErr VVLoadZelmioExtension_soundfile_loader() {
    return VVClassRegister(VVSymbol("soundfile.loader"), "audio, soundfile", &instantiate);
}
