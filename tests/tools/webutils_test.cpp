/*
 * Checks the helpers of a web server that deal with text from browsers: session cookies, forms,
 * page addresses, redirect targets, download headers and encodings. The cookie tests save a
 * session and open it again with times they pass in, so expiry is tested without waiting. The
 * others are mostly tables of input and expected output, in which the refused inputs matter as
 * much as the accepted ones.
 */
#include <gmock/gmock.h>

#include "base/text.h"
#include "support/log_capture.h"
#include "tools/webutils/content.h"
#include "tools/webutils/cookie_store.h"
#include "tools/webutils/url.h"

namespace vantik::webutils {
namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::Pair;

const CCookieStore::Time kNoon{1'700'000'000s};
const Session kSession{{"anna", "0123abcd", "id"}, "salt", {"Login failed."}};

// Keeps only the "c=value" part in front of the attributes, which is what a browser sends back.
std::string Cookie(const CCookieStore& store) {
    return std::string(Split(store.Save("c", kSession, kNoon), ';').front());
}

TEST(CookieStore, ReturnsASessionOnlyUnalteredUnderItsNameAndWithinADay) {
    const CCookieStore store({}, "");
    const std::string cookie = Cookie(store);
    // A broken cookie of the same name comes first, and must not keep the valid one behind it from
    // being found.
    EXPECT_EQ(store.Open("c", "other=1; c=junk; " + cookie, kNoon + 23h), kSession);
    EXPECT_EQ(store.Open("c", cookie, kNoon + 25h), Session());
    // Only the name is exchanged here. The value is intact, but it is bound to the name it was
    // saved under.
    EXPECT_EQ(store.Open("d", "d" + cookie.substr(1), kNoon), Session());
    // Changes one character at a time, name and equals sign included. The replacement always
    // differs from what was there, so no round tests the unaltered cookie.
    for (size_t i = 0; i < cookie.size(); ++i) {
        std::string altered = cookie;
        altered[i] = altered[i] == '0' ? '1' : '0';
        EXPECT_EQ(store.Open("c", altered, kNoon), Session()) << i;
    }
    EXPECT_THAT(cookie, Not(HasSubstr(ToHex("anna"))));
    EXPECT_NE(Cookie(store), cookie) << "the key stream must never repeat";
}

TEST(CookieStore, SessionsOutliveARestartOnlyWithBothKeysSet) {
    const auto survives = [](const CParameters& parameters) {
        // Two stores with the same parameters stand for the server before and after a restart.
        return CCookieStore(parameters, "").Open("c", Cookie(CCookieStore(parameters, "")), kNoon) == kSession;
    };
    EXPECT_TRUE(survives({{"COOKIE_SIGNING_KEY", "a"}, {"COOKIE_ENCRYPTION_KEY", "b"}}));
    EXPECT_FALSE(survives({{"COOKIE_SIGNING_KEY", "a"}}));
    EXPECT_FALSE(survives({{"COOKIE_SIGNING_KEY", ""}, {"COOKIE_ENCRYPTION_KEY", "b"}}));
}

TEST(CookieStore, TakesItsAttributesFromTheParameters) {
    const auto attributes = [](const CParameters& parameters) {
        const std::string cookie = CCookieStore(parameters, "[web] ").Save("c", {}, kNoon);
        // Drops the name and the value, which differs from one save to the next.
        return cookie.substr(cookie.find(';'));
    };
    CLogCapture log;
    EXPECT_EQ(attributes({}), "; Path=/; Max-Age=86400; HttpOnly");
    EXPECT_EQ(
        attributes(
            {{"COOKIE_PATH", ""}, {"COOKIE_DOMAIN", "a.b"}, {"COOKIE_SECURE", "On"}, {"COOKIE_SAMESITE", "STRICT"}}),
        "; Domain=a.b; Max-Age=86400; HttpOnly; Secure; SameSite=Strict");
    // Must come before the invalid values below, which do write to the log. "On" and "STRICT" show
    // that case does not matter.
    EXPECT_EQ(log.Text(), "");
    EXPECT_EQ(attributes({{"COOKIE_SECURE", "yes"}, {"COOKIE_SAMESITE", ""}}), attributes({}));
    EXPECT_TRUE(log.Has(Severity::Error, "[web] COOKIE_SECURE invalid value [true,false]"));
    EXPECT_TRUE(log.Has(Severity::Error, "[web] COOKIE_SAMESITE invalid value [default,strict,lax,none]"));
}

TEST(CookieStore, NamesTheCookieAfterThePort) {
    EXPECT_EQ(SessionNameFromPort("studio:8443"), "login_session_8443");
    EXPECT_EQ(SessionNameFromPort("studio"), "login_session_");
    EXPECT_EQ(SessionNameFromPort("[::1]:8080"), "login_session_");
}

TEST(Url, ReadsFormsAsBrowsersWriteThem) {
    // A plus becomes a space and %2B a plus, so "1+2%2B" reads "1 2+". The empty piece in "&&" is
    // skipped, "a==" is split at its first equals sign, and a repeated name keeps both entries in
    // order.
    const Form form = Form::Parse(R"(a=1+2%2B&&set={"x":[1]}&a==&flag)");
    EXPECT_THAT(form.fields,
                ElementsAre(Pair("a", "1 2+"), Pair("set", R"({"x":[1]})"), Pair("a", "="), Pair("flag", "")));
    EXPECT_FALSE(form.malformed);
    for (const char* bad : {"a=%", "a=%4", "%zz=1", "a=%41%"}) EXPECT_TRUE(Form::Parse(bad).malformed) << bad;

    // One field above the limit discards the whole form, not just the surplus.
    const Form flood = Form::Parse(Join(std::vector<std::string>(Form::kMaxFields + 1, "a"), "&"));
    EXPECT_TRUE(flood.malformed && flood.fields.empty());
}

TEST(Url, FindsAPageBehindAProxy) {
    const struct {
        const char *page, *prefix, *referer, *expected;
    } cases[] = {
        {"./login.html", "", "", "./login.html"},
        {"./login.html", "", "http://h/sub/index.html?a=1#b", "http://h/sub/login.html?a=1#b"},
        {"./login.html", "", "http://h:81", "http://h:81/login.html"},
        {"./login.html", "", "not a url", "./login.html"},
        {"./login.html", "/proc1", "http://h/sub/", "/proc1/login.html"},
        {"./", "/a/../proc1/", "", "/proc1/"},
        {"./login.html", "//evil.example/proc1", "", "./login.html"},
        {".", "", "http://h/sub/login.html", "http://h/sub/"},
        {".", "", "http://h/login.html", "http://h/"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetRelativePage(c.page, c.prefix, c.referer), c.expected) << c.referer;
}

TEST(Url, TellsWhereABrowserWouldBeSent) {
    // Browsers read a backslash as a slash, drop tabs, and skip leading spaces and control
    // characters, so several of these lead to another host although they do not begin with "//".
    // After a question mark or a hash, two slashes mean nothing. The port is part of the
    // comparison.
    const std::pair<const char*, bool> cases[] = {
        {"./login.html", true},          {"/proc1/health?a=//b", true},
        {"login.html#//x", true},        {"http://studio:8080/auth.html", true},
        {"HTTPS://Studio:8080", true},   {"//evil.example/", false},
        {"/\\evil.example", false},      {"\\/evil.example", false},
        {"/\t/evil.example", false},     {" \x01//evil.example", false},
        {"http://evil.example/", false}, {"http://studio:8081/", false},
        {"javascript:alert(1)", false},  {"data:text/html,x", false},
    };
    for (const auto& [location, stays] : cases)
        EXPECT_EQ(IsSameSiteLocation(location, "studio:8080"), stays) << location;
}

TEST(Content, TagsWithTheStandardCrc) {
    EXPECT_EQ(EntityTag("123456789"), "cbf43926");
    // The tag is not padded: a leading zero is left out, which makes seven digits here.
    EXPECT_EQ(EntityTag("c"), "6b9df6f");
}

TEST(Content, EscapesTheNameOfAnAttachment) {
    EXPECT_EQ(Attachment("Late Night.zarvo"), R"(attachment; filename="Late Night.zarvo")");
    // Works on bytes: the quote, CR, LF and the two bytes of "é" give five underscores. The second
    // form keeps the full name, percent-encoded.
    EXPECT_EQ(Attachment("a\"\r\né"), R"(attachment; filename="a_____"; filename*=UTF-8''a%22%0D%0A%C3%A9)");
}

TEST(Content, RepairsOnlyWhatIsNotUtf8) {
    // The cut-off sequence at the end gives one replacement for each of its two bytes.
    EXPECT_EQ(RepairUtf8("é\xff\"\xe2\x88"), "é\uFFFD\"\uFFFD\uFFFD");
}

TEST(Crypto, DecodesPaddedBase64) {
    EXPECT_EQ(FromBase64(""), "");
    EXPECT_EQ(FromBase64("Zg=="), "f");
    EXPECT_EQ(FromBase64("Zm8="), "fo");
    EXPECT_EQ(FromBase64("Zm9vYmFy"), "foobar");
    // Refused for missing padding, a character outside the alphabet, and spaces between the
    // padding.
    for (const char* bad : {"Zg", "Z!==", "Zg=    ="}) EXPECT_EQ(FromBase64(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace vantik::webutils
