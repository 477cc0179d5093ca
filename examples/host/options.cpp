/*
 * Turns the command line into an `Options` in one pass, then checks the combination as a whole.
 * Options and file names may be mixed in any order, and a repeated option overrides the earlier
 * one. The usage text states defaults and ranges by hand, so it must be changed along with the
 * parser.
 */
#include "options.h"

#include <charconv>
#include <stdexcept>
#include <vector>

const char* const kUsage = R"(Usage: vantik-host IN OUT [options]             process a sound file as fast as possible
       vantik-host --live [IN [OUT]] [options]  run in real time until Ctrl-C, looping IN or a test signal

IN and OUT are sound files at 48000 Hz; "-" is raw stereo PCM on standard input or output.

  --preset NAME     a stored preset, or a factory preset by its full name
  --storage DIR     where presets, state and accounts are kept (default: nothing is kept)
  --chunk FRAMES    32, 48, 64, 128, 240 or 256 (default: 64)
  --pcm FORMAT      the format of raw PCM: S16_LE (default), S24_LE, S32_LE, F32_LE, or the same with _BE
  --http-port PORT  when live, serve the control surface on every interface (default: off); it asks for no login
                    unless SETUP_USER and SETUP_SECRET are in the environment when the storage is first used
  --https-port PORT the same over TLS, with the files named by SSL_CERTIFICATE_PATH and SSL_PRIVATE_PATH
                    (default: certificate.pem and privatekey.pem)
  --json-port PORT  serve JSON commands on every interface, without login (default: off)
  --verbose         log more
)";

namespace {

uint32_t Number(const std::string& option, const std::string& text) {
    uint16_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // The 16-bit type sets the limit: 65536 is reported as out of range, and a minus sign or an
    // empty text as invalid. The check for the closing zero refuses trailing letters, as in `80x`.
    if (error != std::errc() || *end != '\0') throw std::runtime_error(option + " needs a number up to 65535");
    return number;
}

}  // namespace

Options ParseOptions(std::span<char*> arguments) {
    Options options;
    std::vector<std::string> files;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string argument = arguments[i];
        // Moves the loop's own index on, so the value is not read again as an argument. It is
        // taken whatever it looks like: `--preset --live` asks for a preset called `--live`.
        const auto value = [&]() -> std::string {
            if (++i == arguments.size()) throw std::runtime_error(argument + " needs a value");
            return arguments[i];
        };

        // A single `-` does not start with `--` and so counts as a file, which stands for standard
        // input or output.
        if (!argument.starts_with("--")) {
            files.push_back(argument);
        } else if (argument == "--help") {
            options.help = true;
        } else if (argument == "--live") {
            options.live = true;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--preset") {
            options.preset = value();
        } else if (argument == "--storage") {
            options.storage = value();
        } else if (argument == "--pcm") {
            options.pcmFormat = value();
        } else if (argument == "--chunk") {
            options.chunkFrames = Number(argument, value());
        } else if (argument == "--http-port") {
            options.httpPort = Number(argument, value());
        } else if (argument == "--https-port") {
            options.httpsPort = Number(argument, value());
        } else if (argument == "--json-port") {
            options.jsonPort = Number(argument, value());
        } else {
            throw std::runtime_error("unknown option " + argument + "; see --help");
        }
    }

    // A live run takes none, one or two files, a file run exactly two. `--help` lifts this check,
    // but an unknown option beside it still throws.
    if (!options.help && (options.live ? files.size() > 2 : files.size() != 2)) {
        throw std::runtime_error("name one input and one output; see --help");
    }
    if (options.ServesWeb() && !options.live) throw std::runtime_error("the control surface needs --live");
    // Fills up the missing names with empty strings. `RunLive` takes an empty input as the test
    // signal and an empty output as none.
    files.resize(2);
    options.input = files[0];
    options.output = files[1];
    return options;
}
