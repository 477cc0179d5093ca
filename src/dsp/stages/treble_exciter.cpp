/*
 * Adds folded treble to a delayed copy of the input, reading both from a delay line that outlasts
 * the block. `Prepare` turns the sliders into filter shape, drive and amount; `Process` uses a
 * constant amount where it can and glides frame by frame otherwise.
 */
#include "dsp/stages/treble_exciter.h"

#include <algorithm>
#include <cmath>

namespace vantik::dsp {
namespace {

constexpr double kFullAmount = 1.500045777764214;
/// From none to the full amount in 20 ms.
constexpr float kAmountPerFrame = static_cast<float>(kFullAmount / 1920);

}  // namespace

CTrebleExciter::Settings CTrebleExciter::Prepare(const ToneFxPreset& preset) {
    constexpr float kFullAmountDb = 20;
    // The drive divides out the filter's largest possible gain, 2 * (|shape| + 1), so that input
    // within full scale keeps the argument within this swing.
    constexpr double kWidestSwing = 4.712317073938053;  // of the sine's argument at full scale: three quarter turns

    // The amount grows slowly at first: 0 dB gives 0, 10 dB gives (1 - log10(5.5)) * 1.5 = 0.39,
    // and 20 dB the full amount.
    const float strength = std::clamp(preset.treble_value / kFullAmountDb, 0.0f, 1.0f);
    const float shape = 1 - 2 * std::clamp(preset.treble_range / 100, 0.0f, 1.0f);
    return {.on = preset.treble_on,
            .amount = static_cast<float>((1 - std::log10(10.0 - 9 * strength)) * kFullAmount),
            .shape = shape,
            .drive = static_cast<float>(0.5 / (std::abs(shape) + 1) * kWidestSwing)};
}

[[gnu::flatten]] void CTrebleExciter::Process(StereoBlock block, const Settings& settings) noexcept {
    if (!settings.on) return;
    input_.Append(block);
    const auto delayed = [&](std::size_t frames) {
        return Samples(input_.Last(block.size() + frames).first(block.size()));
    };
    const auto treble = (delayed(1) - delayed(3) + (delayed(2) - delayed(0)) * settings.shape) * settings.drive;
    // The first block has nothing to glide from and takes its amount at once.
    if (amount_ < 0) amount_ = settings.amount;
    if (amount_ == settings.amount) [[likely]] {
        Samples(block) = delayed(settings.shape > 0 ? 1 : 2) + treble.sin() * settings.amount;
        return;
    }
    // Gliding: the folded treble first, then each frame at its own amount.
    CBlockBuffer<2> foldedBuffer;
    const StereoBlock folded = foldedBuffer.First(block.size());
    Samples(folded) = treble.sin();
    Samples(block) = delayed(settings.shape > 0 ? 1 : 2);
    for (std::size_t frame = 0; frame < block.size(); ++frame) {
        // The clamp ends the glide exactly on the new amount, so that later blocks pass the
        // equality test above.
        amount_ = settings.amount > amount_ ? std::min(amount_ + kAmountPerFrame, settings.amount)
                                            : std::max(amount_ - kAmountPerFrame, settings.amount);
        block[frame] += folded[frame] * amount_;
    }
}

}  // namespace vantik::dsp
