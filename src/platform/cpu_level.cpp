#include "platform/cpu_level.h"

namespace vantik::platform {

int GetCpuLevel() {
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) return 1;
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
                        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
    return avx512 ? 3 : 2;
#else
    return 1;
#endif
}

const char* GetCpuLevelName(int level) {
    switch (level) {
        case 1:
            return "default";
        case 2:
            return "m1";
        case 3:
            return "m2";
        default:
            return "invalid";
    }
}

}  // namespace vantik::platform
