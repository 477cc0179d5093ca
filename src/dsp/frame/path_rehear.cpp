#include "dsp/frame/path_change.h"

#include <algorithm>
#include <cstdint>

namespace vantik::dsp {

// The new AGC's second reading of the programme's history, and the stages up to the six bands reading what came
// since, before the new sound settles.

void CChangingPath::StandStill() noexcept {
    // They read what comes after it once the AGC has read. At a restart they take on the state of the path on air
    // again, some 275 kB in one chunk, so that they stand at the new end of the reading: left where they first stood
    // still, they would never hear the stretch between, and their filters would jump across it.
    if (stage_ == Stage::Rehearing) {
        for (int part = 0; part < kBandParts; ++part) next_->path.CopyPart(current_->path, part);
    }
    rehearTo_ = history_.Written();
    rehearMeters_ = nextMeters_;
}

void CChangingPath::GoOnRehearing(std::size_t frames, const CProcessingPath::Settings& incoming) noexcept {
    // An edit since that moves the AGC again starts the reading over on it, a few times; after that the reading
    // goes on from where it stands with the settings coming, so that a client dragging an AGC knob cannot hold a
    // load back for long, nor leave the AGC carried plainly from the old one's state.
    const bool moved = CProcessingPath::Levellers::Differ(settling_, incoming) ||
                       !CInputHighpass::SameFilter(settling_.highpass, incoming.highpass);
    if (moved && rehearRestarts_ < kRehearRestarts) {
        ++rehearRestarts_;
        StandStill();
        StartRehearing(incoming);
        return;
    }
    if (moved) settling_ = incoming;
    if (!Rehear(frames)) return;
    // The highpass the AGC heard the programme through has run on it all along with the new settings, and stands
    // where the new path's stages stood still: where the old one's filter was off or elsewhere, the new one starts
    // from there, not from the old state.
    if (!CInputHighpass::SameFilter(outgoing_.highpass, settling_.highpass)) next_->path.TakeHighpass(rehearHighpass_);
    // The new path takes the AGC that has read the programme, and reads the rest of it again from where its stages
    // up to the six bands stood still, with the voice detector's state of then.
    next_->path.CarryUpToBands(outgoing_, settling_, &rehearing_, false, resting_, bandsRead_);
    next_->path.SkipGlides();
    stage_ = Stage::RehearingBands;
}

void CChangingPath::EndRehearingBands(const CProcessingPath::Settings& incoming) noexcept {
    // An edit since moves the levellers on from where the new path stands, without reading again.
    if (CProcessingPath::Levellers::Differ(settling_, incoming)) next_->path.CarryUpToBands(settling_, incoming);
    // Where the whole path read it all again, the stages after the bands read it on the settings the reading began
    // with, and only an edit since moves them on; and its meters, which followed it over all the programme, are the
    // new sound's.
    next_->path.CarryAfterBands(wholeFromTheStart_ ? settling_ : outgoing_, incoming);
    // Bands that have read all the programme from their first frame have their look-ahead with them.
    if (!bandsFromTheStart_ && !bandsRead_) next_->path.LiftBandLookahead(current_->path);
    if (wholeFromTheStart_) nextMeters_ = rehearMeters_;
    StartSettling(incoming);
}

void CChangingPath::StartRehearing(const CProcessingPath::Settings& incoming) noexcept {
    // The spare's AGCs stand where the old sound's do now.
    next_->path.CarryAgcs(outgoing_, incoming, rehearing_);
    settleAgcGap_ = BandLanes::Ones();  // the reading carries the bands
    rehearHighpass_ = {};
    settling_ = incoming;
    next_->path.StartToneFxOver(outgoing_, incoming);
    rehearFrom_ = history_.Oldest();
    joinFrom_ = rehearTo_;
    bandsRead_ = false;
    // Where the history still reaches back to the first frame, the reading is all the programme there has been, which
    // the old sound's AGCs have already heard: carried from their state, a new AGC heard it twice and came in some
    // 4 dB over its own run a second after the start. It reads it from where its own run began.
    if (rehearFrom_ == 0) rehearing_.StartOver();
    // A load while bypass rests has its bands read the history's end instead (`kRestReadFrames`).
    readFromTheStart_ = !resting_ && rehearFrom_ == 0 && history_.Written() <= kStartReadFrames;
    if (readFromTheStart_) CProcessingPath::StartFrontOver(startReader_, freshReader_);
}

void CChangingPath::StartOverUpToBands(const CProcessingPath::Settings& incoming) noexcept {
    settling_ = incoming;
    settleAgcGap_ = BandLanes::Ones();
    next_->path.StartOverUpToBands(outgoing_, incoming, rehearing_);
    next_->path.SkipGlides();
    rehearMeters_ = nextMeters_;
    rehearFrom_ = 0;
    bandsFromTheStart_ = true;
    bandsRead_ = false;
    wholeFromTheStart_ = !split_;
    // With plug-ins inside the path the stages after the bands do not read again, and the look-ahead limiters are
    // settled by level as on the usual road: the bands' one keeps what it took on.
    if (wholeFromTheStart_) next_->path.StartBandLookaheadOver();
    stage_ = Stage::RehearingBands;
}

bool CChangingPath::Rehear(std::size_t frames) noexcept {
    CBlockBuffer<2> buffer;
    CBlockBuffer<2> startBuffer;
    CInputHighpass::Meters unheard;
    for (std::int64_t share = 0; share < kRehearBlocks && rehearFrom_ < rehearTo_;) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(frames), rehearTo_ - rehearFrom_));
        // The block that reaches into the stretch before the end starts the front stages' reading, so that the AGC
        // reads the programme in the same blocks as it would with no fill.
        const std::int64_t join = resting_ ? kRestReadFrames : kJoinFrames;
        if (rehearFrom_ < joinFrom_ && rehearFrom_ + static_cast<std::int64_t>(count) > rehearTo_ - join) {
            joinFrom_ = rehearFrom_;
            joinLevellers_ = rehearing_;
            // The front stages take the new settings' crossover edges at once, as the new path does once it has read.
            next_->path.SkipGlides();
            bandsRead_ = resting_;
            if (bandsRead_) next_->path.CarryBandsAhead(outgoing_, settling_, joinLevellers_, rehearTo_ - joinFrom_);
        }
        const bool filling = rehearFrom_ >= joinFrom_;
        share += filling ? (bandsRead_ ? kRestFillShares : kFillShares) : 1;
        const StereoBlock past = buffer.First(count);
        const CProgrammeHistory::Verdicts verdicts = history_.Read(rehearFrom_, past);
        const StereoBlock start = readFromTheStart_ ? startBuffer.CopyOf(past) : StereoBlock{};
        // The AGC on air hears the programme after the input highpass, which may take out much of the bass.
        rehearHighpass_.Process(past, settling_.highpass, unheard);
        rehearing_.Rehear(past, verdicts.standby, verdicts.voice, settling_);
        if (readFromTheStart_) {
            // The bands' attack reads the programme as the new AGC passes it there, as their own run heard it.
            CProcessingPath::ReadBandAttack(startReader_, rehearing_, settling_);
            CProcessingPath::ReadFront(startReader_, start, settling_, settling_.highpass,
                                       CProcessingPath::FrontPass::Count);
        }
        if (filling) {
            next_->path.FillFront(past, verdicts.standby, verdicts.voice, settling_, joinLevellers_, bandsRead_);
        }
        rehearFrom_ += static_cast<std::int64_t>(count);
    }
    return rehearFrom_ == rehearTo_;
}

bool CChangingPath::RehearBands(std::size_t frames, CProcessingPath::Cues cues) noexcept {
    CBlockBuffer<2> buffer;
    CBlockBuffer<2> startBuffer;
    for (std::int64_t block = 0; block < kRehearBandBlocks && rehearFrom_ < history_.Written(); ++block) {
        const auto count = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(frames), history_.Written() - rehearFrom_));
        const StereoBlock past = buffer.First(count);
        const CProgrammeHistory::Verdicts verdicts = history_.Read(rehearFrom_, past);
        cues.standby = verdicts.standby;
        // The AGC and the six bands hear each chunk with the verdict it had on air, as the AGC's reading does; the
        // voice detector reads the chunk from its own state, which the verdict handed to them leaves as it is.
        cues.voice = verdicts.voice;
        if (readFromTheStart_) {
            next_->path.ReadBandAttack(startReader_, settling_);
            CProcessingPath::ReadFront(startReader_, startBuffer.CopyOf(past), settling_, settling_.highpass,
                                       CProcessingPath::FrontPass::Count);
        }
        const int parts = wholeFromTheStart_ ? CProcessingPath::kParts : kBandParts;
        for (int part = 0; part < parts; ++part) {
            next_->path.ProcessPart(past, cues, settling_, rehearMeters_, part);
        }
        rehearFrom_ += static_cast<std::int64_t>(count);
    }
    return rehearFrom_ == history_.Written();
}

}  // namespace vantik::dsp
