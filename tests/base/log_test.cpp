/*
 * Checks how log messages are filtered, prefixed and escaped on their way to the console or to the
 * host's callback. CLogCapture stands in for the host while it lives; without it the lines go to
 * stderr, which the tests capture instead. Severity and callback are shared by the whole process,
 * so each test has to leave them as the next one expects.
 */
#include "base/log.h"

#include <gmock/gmock.h>

#include <thread>

#include "base/text.h"
#include "support/log_capture.h"
#include "tools/tlog/tlog.h"

namespace vantik {
namespace {

class Log : public testing::Test {
    void TearDown() override { SetLogSeverity(Severity::Info); }
};

TEST_F(Log, ConsoleLinesCarryTimeAndPaddedSeverity) {
    EnsureLogger();
    // The value 11 has no name: as a threshold it lets both lines through, and as a label it
    // prints as NONE.
    SetLogSeverity(Severity{11});
    testing::internal::CaptureStderr();
    VANTIK_LOG(Warn) << "level " << 1.5 << ' ' << static_cast<const char*>(nullptr);
    VANTIK_LOG_AT(Severity{11}) << "odd";
    const std::string time = "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}";
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::MatchesRegex(time + " WARN  level 1.5 \\(null\\)\n" + time + " NONE  odd\n"));
}

TEST_F(Log, FiltersBeforeFormatting) {
    // The counter would show in the text if a later line got through. None stops even Fatal, and
    // the 2 at the end is an argument of Verbose5, not the counter.
    const CLogCapture log;
    int evaluated = 0;
    VANTIK_LOG(Verb) << ++evaluated;
    SetLogSeverity(Severity::None);
    VANTIK_LOG(Fatal) << ++evaluated;
    SetLogSeverity(Severity::Debug);
    VANTIK_LOG(Debug) << ++evaluated;
    tlog::Level(Severity::Debug, "dropped");
    tlog::Verbose5("web ", 2);
    EXPECT_EQ(log.Text(), "1\nweb 2\n");
}

TEST_F(Log, TheHostGetsTheThreadsHeaderOnce) {
    const CLogCapture log;
    {
        // The header is added unless the message already starts with it; elsewhere in the text it
        // does not count. It belongs to one thread and ends with the scope, so "four" and "five"
        // go without.
        const CScopedLogHeader header("[a] ");
        VANTIK_LOG(Info) << "one";
        VANTIK_LOG(Info) << "[a] two";
        VANTIK_LOG(Info) << "three [a] ";
        std::thread([] { VANTIK_LOG(Info) << "four"; }).join();
    }
    VANTIK_LOG(Info) << "five";
    EXPECT_EQ(log.Text(), "[a] one\n[a] two\n[a] three [a] \nfour\nfive\n");

    // A header of 200 characters is cut to 127.
    const CScopedLogHeader overlong(std::string(200, 'x'));
    EXPECT_EQ(ThreadLogHeader().size(), 127u);
}

TEST_F(Log, ControlCharactersAreEscapedSoThatEachMessageIsOneLine) {
    using namespace std::string_view_literals;
    // Backslashes and letters beyond ASCII stay as they are, and a zero character ends the
    // message. The sv suffix keeps that zero inside the view.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"name x\n2026-12-29 07.45.00.000 INFO  forged"sv, "name x\\n2026-12-29 07.45.00.000 INFO  forged"sv},
        {"\r\t\x01\x1b[31mred\x7f"sv, "\\r\\t\\u0001\\u001b[31mred\\u007f"sv},
        {"\u00e9 \\n stays"sv, "\u00e9 \\n stays"sv},
        {"cut\0\nhere"sv, "cut"sv},
    };
    for (const auto& [message, written] : cases) {
        {
            // Ends with the inner block, so that the second half of the case reaches the console.
            const CLogCapture log;
            tlog::Level(Severity::Warn, message);
            EXPECT_EQ(log.Text(), Concat(written, "\n"));
        }
        EnsureLogger();
        testing::internal::CaptureStderr();
        VANTIK_LOG(Warn) << message;
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_THAT(console, testing::EndsWith(Concat(" WARN  ", written, "\n")));
        EXPECT_EQ(std::ranges::count(console, '\n'), 1);
    }
}

TEST_F(Log, CallbackAndSeverityChangeWhileOthersLog) {
    // Static, because lambdas that become plain function pointers cannot capture.
    static int counts[2];
    const LogCallback callbacks[] = {[](int, const char*) { ++counts[0]; }, [](int, const char*) { ++counts[1]; }};
    // Set before the writer starts, so that no message finds the host without a callback.
    SetHostLogCallback(callbacks[0]);
    std::thread writer([] {
        for (int i = 0; i < 2000; ++i) VANTIK_LOG(Error) << i;
    });
    for (int i = 0; i < 2000; ++i) {
        SetHostLogCallback(callbacks[i % 2]);
        SetLogSeverity(i % 2 ? Severity::Info : Severity::Warn);
    }
    writer.join();
    SetHostLogCallback(nullptr);
    // Error passes both thresholds, so each of the 2000 messages must reach exactly one of the two
    // callbacks, whichever was set at that moment.
    EXPECT_EQ(counts[0] + counts[1], 2000);
}

}  // namespace
}  // namespace vantik
