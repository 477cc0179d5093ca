// The input is JSON commands, one to a line, for a fresh instance.

#include "base/text.h"
#include "fuzz/instance.h"
#include "fuzz/target.h"

namespace vantik::fuzz {

void Try(std::string_view input) {
    CInstance instance(SmallStorage(), {{"SETUP_USER", "root"}, {"SETUP_SECRET", "pw"}});
    for (const std::string_view line : Split(input, '\n')) instance.Ask(line);
    instance.RequireFitForAir();
}

}  // namespace vantik::fuzz
