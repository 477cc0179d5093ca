#pragma once

#include "dsp/frame/processor.h"

namespace vantik {

/// The chain's insert points, with nothing inserted.
class CInsertPoints final : public dsp::CInsertHost {
public:
    bool HasInsertPoint(dsp::InsertPoint) const noexcept override { return false; }
    bool HasReadingPlugin(dsp::InsertPoint) const noexcept override { return false; }
    void RunInsertPoint(float*, dsp::InsertPoint) noexcept override {}
    bool GetInsertMask(dsp::InsertPoint) const noexcept override { return false; }
};

}  // namespace vantik
