#pragma once

#include "dsp/frame/processor.h"

namespace vantik::bench {

/// For a chain that runs outside an instance.
class CNoPlugins final : public dsp::CInsertHost {
public:
    bool HasInsertPoint(dsp::InsertPoint) const noexcept override { return false; }
    bool HasReadingPlugin(dsp::InsertPoint) const noexcept override { return false; }
    void RunInsertPoint(float*, dsp::InsertPoint) noexcept override {}
    bool GetInsertMask(dsp::InsertPoint) const noexcept override { return false; }
};

}  // namespace vantik::bench
