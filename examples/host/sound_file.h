#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "options.h"

// Samples are interleaved stereo floats. The path "-" is raw PCM on standard input or output.

using SoundFile = std::unique_ptr<SNDFILE, decltype(&sf_close)>;

class CSoundReader {
public:
    explicit CSoundReader(const Options& options);

    /// Fills the front of the buffer and returns that part; empty at the end. Mono is spread to both channels.
    std::span<float> Read(std::span<float> buffer);

    /// False when the input cannot start again.
    bool Rewind();

    /// 0 when unknown.
    int64_t Frames() const { return info_.seekable ? info_.frames : 0; }
    int Encoding() const { return info_.format & SF_FORMAT_SUBMASK; }

private:
    SF_INFO info_{};
    SoundFile file_;
};

/// The file is removed again unless `Finish` is reached.
class CSoundWriter {
public:
    /// The name's extension chooses the kind of file, which gets the encoding if it can hold it.
    CSoundWriter(const Options& options, int encoding);
    ~CSoundWriter();

    void Write(std::span<const float> samples);
    void Finish();

private:
    std::string path_;
    SoundFile file_;
    bool finished_ = false;
};
