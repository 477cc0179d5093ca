// Runs a target on the files that the arguments name.

#include <fstream>
#include <iostream>
#include <span>
#include <sstream>

#include "fuzz/target.h"

int main(int argc, char** argv) {
    using namespace vantik::fuzz;
    Require(argc > 1, "there are inputs to replay");
    ListenToLog();
    for (const char* path : std::span(argv + 1, argv + argc)) {
        std::cerr << path << '\n';
        std::ostringstream input;
        input << std::ifstream(path, std::ios::binary).rdbuf();
        // Inserting no characters sets failbit, so the program ends here for a file that cannot be
        // opened and for an empty one alike.
        Require(input.good(), "the input can be read");
        Try(input.view());
    }
}
