#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dsp/frame/change_stage.h"
#include "dsp/frame/invalid_input_count.h"

namespace vantik {
struct ParameterModel;
}

namespace vantik::dsp {

/// The numbers of frames that a host may pass in one call.
inline constexpr std::array kChunkSizes{32, 48, 64, 128, 240, 256};

/// The places in the chain where plug-ins run. The values are the bits of a plug-in's `insert_points`.
enum class InsertPoint : std::uint8_t { BeforeInput = 1, Input = 2, BeforeClip = 4, BeforeOutput = 8, Output = 16 };

/// The plug-ins, as the chain sees them. All is called on the audio thread, and the queries by `GetLatency` as well.
class CInsertHost {
public:
    /// Whether any plug-in is registered at the point.
    virtual bool HasInsertPoint(InsertPoint point) const noexcept = 0;

    /// Whether any of them reads the signal.
    virtual bool HasReadingPlugin(InsertPoint point) const noexcept = 0;

    /// Lets them work in place on one chunk at the host's rate: interleaved stereo, aligned to 64 bytes.
    virtual void RunInsertPoint(float* chunk, InsertPoint point) noexcept = 0;

    /// Whether what they last wrote replaces the signal.
    virtual bool GetInsertMask(InsertPoint point) const noexcept = 0;

    /// The frames at the host's rate by which the plug-ins there say they hold the signal back; a plug-in that runs
    /// at several points is taken to hold it back alike at each. None by default.
    virtual std::uint32_t GetReportedDelay(InsertPoint /*point*/) const noexcept { return 0; }

    /// The blocks silenced for a bad sample, from the host or from a plug-in. Kept here, one count for the instance,
    /// since every place in the chain that checks the signal can reach it.
    CInvalidInputCount& InvalidInput() noexcept { return invalidInput_; }

protected:
    ~CInsertHost() = default;

private:
    CInvalidInputCount invalidInput_;
};

/// The host's metadata, as the chain sees them. Reading a key, or its removal, takes it off the unread ones.
class CMetadataSource {
public:
    virtual std::vector<std::string> GetUnreadKeys() const = 0;

    /// Each gives nothing for a key without a value of its kind.
    virtual std::optional<std::string> GetMetadataString(const std::string& key) = 0;
    virtual std::optional<bool> GetMetadataBool(const std::string& key) = 0;
    virtual std::optional<std::int32_t> GetMetadataInt(const std::string& key) = 0;

protected:
    ~CMetadataSource() = default;
};

/// The processing chain of one instance. One thread at a time may process; it never waits for the others.
class CStageChainBase {
public:
    virtual ~CStageChainBase() = default;

    /// Audio thread. Processes one chunk of interleaved stereo; `input` may be `output`, and neither need be aligned.
    virtual void Process(const float* input, float* output) noexcept = 0;

    /// `Process` for two pointers each, left and right.
    virtual void ProcessPlanar(const float* const* input, float* const* output) noexcept = 0;

    /// How new settings reach the sound.
    enum class Change {
        Edit,  ///< from the next chunk on: values that the stages follow smoothly
        /// Through a crossfade of some 0.1 s from the sound before: a new preset on air, or any change that the
        /// stages cannot follow smoothly. Where the settings come from the same values as those staged last, nothing
        /// changes and there is no crossfade.
        NewSound,
    };

    /// Works out the settings of every stage from the model; the audio takes them as a whole from its next chunk on.
    /// Also fits the live preset's display flags and the meter record's `setup` to the preset's mode.
    /// On the thread that owns the model.
    virtual void UpdateSettings(Change change) = 0;
    void UpdateSettings() { UpdateSettings(Change::Edit); }

    /// Writes the latest readings into the model's meter record and history. On the thread that owns the model.
    virtual void GetVU() = 0;

    /// Writes what the audio thread has only counted since the last call, each kind once: blocks silenced for a bad
    /// sample, and filters reset after an overflow. Update thread, on its regular tick.
    virtual void LogAudioFaults() = 0;

    /// Update thread. Offers the metadata after a change; none of the stages is steered by them.
    virtual void SetMetadata(CMetadataSource& /*metadata*/) {}

    /// The delay from input to output in frames at the host's rate, without that of the plug-ins. Any thread.
    virtual int GetLatency() const = 0;

    /// False only while the chain rests in full bypass. Any thread.
    virtual bool IsProcessing() const noexcept = 0;

    /// Where the change of sound in progress stands, at every CPU level alike, for the tests that follow a change
    /// chunk by chunk. On the thread that processes, between chunks: it reads the audio thread's own state.
    virtual ChangeStage WhereTheChangeStands() const noexcept = 0;
};

struct ChainOptions {
    int framesPerChunk = 64;  ///< one of `kChunkSizes`
    int cpuLevel = 1;         ///< of `platform::GetCpuLevel`
    bool fileMode = false;    ///< files are processed without the diversity delay
};

/// Builds the chain for a chunk size and a CPU level; the model and the host outlive it. It starts with the model's
/// values, and leaves the model alone until `UpdateSettings`. Throws `std::runtime_error` on any other chunk size.
std::unique_ptr<CStageChainBase> CreateStages(const ChainOptions& options, ParameterModel& model, CInsertHost& inserts);

}  // namespace vantik::dsp
