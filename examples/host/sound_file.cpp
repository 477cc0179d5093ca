/*
 * Reads and writes sound files through libsndfile, as interleaved stereo floats at the library's
 * sample rate. Both classes open their file in the constructor and throw if it does not suit. A
 * writer's file is kept only if `Finish` succeeds; otherwise the destructor removes it.
 */
#include "sound_file.h"

#include <vantik/vantik.h>

#include <array>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

SF_INFO StereoInfo(int format) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(vantik_GetSampleRate());
    info.channels = 2;
    info.format = format;
    return info;
}

SF_INFO RawInfo(const std::string& formatName) {
    // The library's codes come in pairs: little-endian, then big-endian.
    constexpr std::array kEncodings{SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32, SF_FORMAT_FLOAT};
    const int code = vantik_GetFormatFromName(formatName.c_str());
    if (code == 0) throw std::runtime_error("unknown PCM format " + formatName);
    // Code 1 gives (1 - 1) / 2 = 0, 16-bit, and is odd, so little-endian; code 8 gives 3, float,
    // and is even, so big-endian.
    return StereoInfo(SF_FORMAT_RAW | kEncodings[(code - 1) / 2] | (code % 2 ? SF_ENDIAN_LITTLE : SF_ENDIAN_BIG));
}

SF_INFO OutputInfo(const fs::path& path, int wantedEncoding) {
    const int kind = path.extension() == ".wav"    ? SF_FORMAT_WAV
                     : path.extension() == ".aiff" ? SF_FORMAT_AIFF
                     : path.extension() == ".flac" ? SF_FORMAT_FLAC
                                                   : 0;
    if (kind == 0) throw std::runtime_error(path.string() + ": the name must end in .wav, .aiff or .flac");
    const SF_INFO wanted = StereoInfo(kind | wantedEncoding);
    const bool lossless = wantedEncoding == SF_FORMAT_PCM_16 || wantedEncoding == SF_FORMAT_FLOAT;
    // Other encodings, and those that the container cannot hold, become 24-bit PCM. A float input
    // written to `.flac` is such a case.
    return lossless && sf_format_check(&wanted) ? wanted : StereoInfo(kind | SF_FORMAT_PCM_24);
}

SoundFile Open(const std::string& path, int mode, SF_INFO& info) {
    SoundFile file(sf_open(path.c_str(), mode, &info), sf_close);
    // No handle exists after a failed open, so the reason is asked for with a null one.
    if (!file) throw std::runtime_error(path + ": " + sf_strerror(nullptr));
    return file;
}

SoundFile OpenOutput(const Options& options, int encoding) {
    // Has to come before `Open`, which empties an existing file. With the error code, an output
    // that does not exist yet compares as different instead of throwing.
    if (std::error_code missing; fs::equivalent(options.input, options.output, missing)) {
        throw std::runtime_error(options.output + ": the output would overwrite the input");
    }
    SF_INFO info = options.output == "-" ? RawInfo(options.pcmFormat) : OutputInfo(options.output, encoding);
    return Open(options.output, SFM_WRITE, info);
}

}  // namespace

CSoundReader::CSoundReader(const Options& options)
    : info_(options.input == "-" ? RawInfo(options.pcmFormat) : SF_INFO{}),
      file_(Open(options.input, SFM_READ, info_)) {
    if (info_.samplerate != static_cast<int>(vantik_GetSampleRate())) {
        throw std::runtime_error(options.input + ": the sample rate is " + std::to_string(info_.samplerate) +
                                 " Hz and must be " + std::to_string(vantik_GetSampleRate()) + " Hz");
    }
    if (info_.channels > 2) throw std::runtime_error(options.input + ": more than two channels");
}

std::span<float> CSoundReader::Read(std::span<float> buffer) {
    const size_t frames = sf_readf_float(file_.get(), buffer.data(), std::ssize(buffer) / 2);
    if (sf_error(file_.get())) throw std::runtime_error(std::string("cannot read: ") + sf_strerror(file_.get()));
    if (info_.channels == 1) {
        // Spreads mono to stereo in place, from the end, so that no sample is overwritten before
        // it is read. Of three frames a b c, c goes to 4 and 5, b to 2 and 3, a to 0 and 1.
        for (size_t i = frames; i-- > 0;) buffer[2 * i] = buffer[2 * i + 1] = buffer[i];
    }
    return buffer.first(2 * frames);
}

bool CSoundReader::Rewind() {
    // False for an input without frames, which `RunLive` would otherwise rewind for ever, and for
    // one that cannot seek.
    return Frames() > 0 && sf_seek(file_.get(), 0, SEEK_SET) == 0;
}

CSoundWriter::CSoundWriter(const Options& options, int encoding)
    : path_(options.output), file_(OpenOutput(options, encoding)) {}

CSoundWriter::~CSoundWriter() {
    // Closes the file before it is removed.
    file_.reset();
    if (std::error_code ignored; !finished_ && path_ != "-") fs::remove(path_, ignored);
}

void CSoundWriter::Write(std::span<const float> samples) {
    if (sf_write_float(file_.get(), samples.data(), std::ssize(samples)) != std::ssize(samples)) {
        throw std::runtime_error(path_ + ": " + sf_strerror(file_.get()));
    }
}

void CSoundWriter::Finish() {
    // `release` gives up the handle, so the destructor cannot close it a second time. If closing
    // fails, `finished_` stays false and the file is removed.
    if (const int error = sf_close(file_.release())) throw std::runtime_error(path_ + ": " + sf_error_number(error));
    finished_ = true;
}
