#include "dsp/frame/settle_limiters.h"

#include "dsp/stages/settling_gains.h"

namespace vantik::dsp {
namespace {

/// The look-ahead limiters follow the peaks that come into them, and start from the old sound's state. Where the new
/// sound brings those peaks in at the level the old one does, or louder, a limiter keeps its own rates from there,
/// and comes down as the new preset's own run would: moved at 2000 dB/s instead, it followed whatever the settle held,
/// down to -20 dB on a word that the preset's own run met at -5, or up in a pause, and loads made just before the
/// words came back sank 9 to 10 dB under both presets' own runs or came in 4 to 15 dB over them; set lower by as much
/// as the peaks rose, loud music sank 10 to 13 dB in the fade. Where the new sound brings them in more than
/// `kLimiterMovedDb` quieter, a lane's gain stands that much above the old sound's, at most unity, while the new sound
/// settles unheard: at its own release from the old gain it held back what only the old sound asked for, and an
/// AGC's drive lowered 30 dB dipped 21 dB in the fade, against 17.5 for the programme's own step. Where the old
/// sound's limiter did not run it tells nothing: a six-band look-ahead that the old preset's mode left out stands at
/// unity, and at an attack of 50 dB/s would let the new sound in some 9 dB over its working level, into the clipper.
/// That one rises and falls at 2000 dB/s while unheard. Where the new sound brings the peaks in more than
/// `kLouderCarriedDb` louder, the clipper must not meet them: a bell of the parametric equaliser switched on over a
/// tone raised it 4 to 5 dB into the final limiter, which at its own attack had not come down by the fade and clicked,
/// 11 dB over the steady residue above 6 kHz. Such a lane falls at 2000 dB/s, but only down to the old gain lowered
/// by as much as the peaks rose, and from there at its own attack again, its fall slowed at once: left to fall fast
/// as far as the peaks asked, a limiter whose own run lets a word's peaks through to the clipper at a slow attack
/// went to -23 dB on the first word after a load, where the old one stood at -2, and the load sank 14 to 20 dB. The
/// fast fall is slowed so that it cannot pass the carried gain within a chunk: at chunk 256 a lane that read louder
/// for a single chunk fell 10 dB in it, and loads made 0.5 s after a pause sank up to 7 dB. Where the new sound
/// brings the peaks in more than `kLouderFastDb` louder, the old gain says nothing of where the new one must stand,
/// and the lane rises and falls at 2000 dB/s, as one that did not run. A lane sped down towards the carried gain that
/// no longer reads louder goes back up to that gain: it was judged on the first peaks of a word, which the new sound
/// may bring in a chunk or two before the old one, and it kept the depth they asked for once the old sound had met
/// the same peaks. Loads made as the words began after a pause, soon after the start, sank up to 5.6 dB under both
/// presets' own runs.
///
/// Two rules qualify those. While the old lane still falls on a word it has not reached the depth those peaks ask, so
/// a lane that the new sound brings in quieter is not set above the old gain by the peaks' step: it is held between the
/// old gain and that lifted one, and left where it stands inside them. So too while the old lane rises at its full
/// release, once the peaks that set its depth have passed. And the final limiter rises and falls at 2000
/// dB/s while unheard, as one that did not run, on a load that brings a six-band look-ahead the old mode left out: the
/// old final limiter did that one's work as well, and its depth tells nothing of the new one's. Not where the paths are
/// split before the clipper, where only the old final limiter has heard what the plug-ins there return
/// (`SettleLookaheadLimiters`).
constexpr float kLimiterMovedDb = 3;
constexpr float kLouderCarriedDb = 3;
constexpr float kLouderFastDb = 10;
constexpr float kLimiterSettleDbPerSecond = 2000;

/// `oldOwn`: the old sound's own settings for this limiter. `oldTells`: the old limiter's state says where the new
/// one must stand, where it ran.
template <class Core>
void SettleLimiter(typename Core::Settings& settling, const typename Core::Settings& own,
                   const typename Core::Settings& oldOwn, const Core& old, Core& now, std::uint32_t watch,
                   bool oldTells = true) noexcept {
    const auto& ownAttack = own.attack;
    using Levels = decltype(old.Gain());
    const auto nowLevel = now.Watched(watch);
    if (!nowLevel) return;  // not running, it has nothing to settle
    const auto oldLevel = old.Watched(watch);
    if (!oldLevel || !oldTells) {
        ReleaseFast(settling, kLimiterSettleDbPerSecond);
        AttackFast(settling, kLimiterSettleDbPerSecond);
        return;
    }
    // How much quieter the new sound brings the peaks in than the old one, lane by lane.
    const Levels quieter = *oldLevel / *nowLevel;
    const auto moved = Less(Levels::Constant(DbToLinear(kLimiterMovedDb)), quieter);
    // While the old lane still falls on a word it has not reached the depth those peaks ask, and the lifted gain
    // says too much: set there, a lane stood 6 dB above the old gain through the word, and a load 550 ms after a
    // short start came in 4.2 to 4.5 dB over both presets' own runs at chunk 256. There the new lane is raised to
    // the old gain at most, and left where it stands up to the lifted one. So too while the old lane rises at its
    // full release, at a word's end or in a pause: the peaks that set its depth have passed, and those that come in
    // now say nothing of it. The two sounds' tails fall apart as the word dies away, and lifted by that gap the
    // lowest band stood 3 dB above both the old gain and its own run into the quiet after the word; a load whose
    // settle fell there came in 3.1 dB over both presets' own runs for 0.2 s.
    const Levels lifted = old.Gain() * quieter;
    const Levels within = lifted.min(now.Gain().max(old.Gain()));
    const auto pressed = Less(old.Step(), oldOwn.release);
    const Levels held = Select(Less(old.Step(), Levels::Ones()), within, Select(pressed, lifted, within));
    if (moved.Any()) now.SetGain(moved, held);
    const auto louder = Less(Levels::Constant(DbToLinear(kLouderFastDb)), Levels(1 / quieter));
    const Levels fastAttack = ownAttack.min(FallFactor(kLimiterSettleDbPerSecond));
    const auto someLouder = Less(quieter, Levels::Constant(DbToLinear(-kLouderCarriedDb)));
    const Levels yes = Levels::Ones(), no = Levels::Zero();
    const Levels carried = (old.Gain() * quieter).min(1);
    const Levels caughtUp =
        settling.spedDown * Select(someLouder, no, yes) * Select(Less(now.Gain(), carried), yes, no);
    if (const auto back = Less(no, caughtUp); back.Any()) now.SetGain(back, carried);
    settling.spedDown = Select(someLouder, settling.spedDown, no);
    const auto aboveCarried = Less(old.Gain() * quieter, now.Gain());
    // Fast, but never past the carried gain within the next chunk, as long as the last.
    const Levels reach = (old.Gain() * quieter / now.Gain()).pow(1.0F / static_cast<float>(now.Frames()));
    const Levels carriedAttack = Select(aboveCarried, fastAttack.max(reach.min(ownAttack)), ownAttack);
    settling.attack = Select(louder, fastAttack, Select(someLouder, carriedAttack, ownAttack));
    settling.spedDown = settling.spedDown.max(Select(Less(settling.attack, ownAttack), yes, no));
    // A fall never slows by itself before it turns round, so one begun fast would go on past the carried gain.
    now.LimitFall(settling.attack);
    // Judged again each chunk, as the attack is: a lane louder for a moment rises at its own rate again after it.
    settling.release = Select(louder, own.release.max(RiseFactor(kLimiterSettleDbPerSecond)), own.release);
}

}  // namespace

/// The new sound's gains start from the old sound's state. The levellers' slow gains, the AGCs' and the six-band
/// compressors', are carried over to where the new settings would hold them on the same programme
/// (`CProcessingPath::CarryGains`), and then move at their own rates: sped up instead, they followed what the settle
/// happened to hold, and a pause in it drove them to their highest, so that the new preset came in up to 19 dB loud
/// and stayed so for seconds. The bands' side limiter and cleaner follow the side against the mid from moment to
/// moment, and what they held for the old preset's bands may not fit the new one's: from a Vexmor preset into one in
/// mode TZ III with the six-band look-ahead, a tone in anti-phase came in 20 dB down and recovered at 50 dB/s. While
/// unheard they rise and fall at once instead. On the same settings over bands split alike, what they hold fits, and
/// they keep their own rates: moved at once, they let go in a pause of what their own runs still held after the last
/// word, and speech in anti-phase came in up to 5.5 dB over both presets' runs in the room's noise before the next.
/// The look-ahead limiters are judged lane by lane as the settle goes on (`SettleLimitersByLevel`).
void SettleSidesFast(const CProcessingPath::Settings& outgoing, CProcessingPath::Settings& settling) noexcept {
    const auto& from = outgoing.sixBands;
    const bool sameBands =
        from.split == settling.sixBands.split && from.crossover.midSide == settling.sixBands.crossover.midSide;
    const auto limitFast = [&](const CBandStereoFx::Settings& old, CBandStereoFx::Settings& core) {
        if (sameBands && old.on == core.on && (old.threshold == core.threshold).all() &&
            (old.attack == core.attack).all() && (old.release == core.release).all()) {
            return;
        }
        ReleaseFast(core);
        AttackFast(core);
    };
    limitFast(from.sideLimiter, settling.sixBands.sideLimiter);
    limitFast(from.sideCleaner, settling.sixBands.sideCleaner);
}

void WatchLimiters(CProcessingPath::Settings& settings, std::uint32_t watch) noexcept {
    settings.sixBands.lookahead.core.watch = watch;
    // The bands' look-ahead is judged on the level its peaks typically reach, so that one block does not set a
    // lane for the whole settle: at chunk 256 the first block's peaks alone read 7 dB apart in the lowest band, and
    // the lane set from them let a load in 3.1 dB over both presets' own runs. The final limiter keeps the loudest
    // peak: where plug-ins return the sound before the clipper, the new one hears their louder sound only at the
    // settle's start, and judged on a typical level it came in up to 1 dB over on a plug-in that lifts the bass.
    settings.sixBands.lookahead.core.watchTypical = true;
    settings.finalLimiter.lookahead.core.watch = watch;
}

void SettleLookaheadLimiters(CProcessingPath::Settings& settling, const CProcessingPath::Settings& incoming,
                             const CProcessingPath::Settings& outgoing, const CProcessingPath& old,
                             CProcessingPath& now, std::uint32_t watch, bool split) noexcept {
    SettleLimiter(settling.sixBands.lookahead.core, incoming.sixBands.lookahead.core, outgoing.sixBands.lookahead.core,
                  old.BandLookaheadCore(), now.BandLookaheadCore(), watch);
    // Where the new sound brings a six-band look-ahead that the old one left out, the old final limiter did that
    // limiter's work as well, and its depth tells nothing of the new one's, which stands near unity in its own run
    // while the bands' limiter holds the peaks: carried at the old one's -14 dB and rising at its own 50 dB/s, it
    // held the new sound 9 to 11 dB down once heard, and loads from Vexmor or TZ into TZ II or TZ III came in up to
    // 6.3 dB under both presets' own runs. It settles at 2000 dB/s instead, as a limiter that did not run. Not where
    // the paths are split before the clipper: the new tail then settles on the new head's sound without the
    // plug-ins, and only the old final limiter has heard what they return; settled fast on the sound without a
    // plug-in that lifts the bass, the new one stood too high for it and let the fade in 3.5 dB over.
    const bool bandsLimitedAlike =
        old.BandLookaheadCore().Watched(watch).has_value() || !now.BandLookaheadCore().Watched(watch).has_value();
    SettleLimiter(settling.finalLimiter.lookahead.core, incoming.finalLimiter.lookahead.core,
                  outgoing.finalLimiter.lookahead.core, old.FinalLookaheadCore(), now.FinalLookaheadCore(), watch,
                  split || bandsLimitedAlike);
}

}  // namespace vantik::dsp
