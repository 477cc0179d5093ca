// Joins a target to libFuzzer, which was made for another compiler's coverage hooks and knows nothing of words.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "fuzz/target.h"

namespace {

constexpr size_t kCounters = 1 << 18;

/// libFuzzer finds them by the name of their section.
[[gnu::section("__libfuzzer_extra_counters"), gnu::used]] uint8_t blockCounters[kCounters];

constexpr std::string_view kEdgeValues[] = {
    "",      "0",      "-1",    "1",    "2",    "31",    "0.5", "65536", "2147483647", "-2147483648", "4294967296",
    "1e-45", "3.4e38", "1e308", "null", "true", "false", "[]",  "{}",    "[null]",     "\"\"",        "888880000",
};

/// The names and numbers in a text.
std::vector<std::string_view> WordsOf(std::string_view text) {
    const auto isInWord = [](unsigned char letter) { return std::isalnum(letter) || letter == '_' || letter == '-'; };
    std::vector<std::string_view> words;
    for (auto end = text.begin(); end != text.end();) {
        const auto begin = std::find_if(end, text.end(), isInWord);
        end = std::find_if_not(begin, text.end(), isInWord);
        words.emplace_back(begin, end);
    }
    return words;
}

/// Puts another of the text's words, or an edge value, in the place of one. The text must not be empty.
void ReplaceWord(std::string& text, std::minstd_rand& random) {
    const auto pick = [&](const auto& choices) { return choices[random() % std::size(choices)]; };
    const auto words = WordsOf(text);
    const std::string_view word = pick(words);
    text.replace(word.data() - text.data(), word.size(), std::string(random() % 2 ? pick(words) : pick(kEdgeValues)));
}

}  // namespace

extern "C" {

/// GCC calls this at the start of every basic block. Counting the visits would make nearly every input look new.
void __wrap___sanitizer_cov_trace_pc() {
    const auto block = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    blockCounters[block / 8 % kCounters] = 1;
}

/// The pauses before a broken file is read again would take most of the time.
int __wrap_nanosleep(const timespec*, timespec*) {
    return 0;
}

// libFuzzer has no use for comparisons of floating-point numbers.
void __sanitizer_cov_trace_cmpf(float, float) {}
void __sanitizer_cov_trace_cmpd(double, double) {}

size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

/// Changing bytes mostly breaks the syntax, so two times in three some words are replaced instead.
size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned seed) {
    std::minstd_rand random(seed);
    if (size == 0 || random() % 3 == 0) return LLVMFuzzerMutate(data, size, maxSize);

    std::string text(data, data + size);
    do {
        ReplaceWord(text, random);
    } while (!text.empty() && random() % 2);
    return text.copy(reinterpret_cast<char*>(data), maxSize);
}

int LLVMFuzzerInitialize(int*, char***) {
    vantik::fuzz::ListenToLog();
    return 0;
}

int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vantik::fuzz::Try({reinterpret_cast<const char*>(data), size});
    return 0;
}
}
