/*
 * Sends JSON requests over one shared connection and returns the answers as parsed JSON, text or
 * picture bytes. ProcessRequest exchanges the lines under the mutex and parses the answer after
 * releasing it; the fetch methods build on it. Connect has to succeed first, or requests fail with
 * ConnectionClosed, and a request does not reconnect by itself.
 */
#include "tools/processconn/json_manager.h"

#include "base/text.h"
#include "tools/tlog/tlog.h"
#include "tools/webutils/crypto.h"

namespace vantik::processconn {
namespace {

constexpr std::chrono::seconds kFetchTimeout{4};

/// The request as the log may show it: of an `_auth` request, which can hold password codes, only the verb.
std::string ForLog(const Json& request) {
    // Takes the name of the first member, so the value of `_auth` must be an object that is not
    // empty.
    const Json* auth = FindMember(request, "_auth");
    return auth ? Concat("_auth ", StringOf(auth->MemberBegin()->name)) : PrintJson(request);
}

}  // namespace

bool CJsonManager::Connect() {
    try {
        // Opened before the mutex is taken, so that requests can go on over the old connection. If
        // opening fails, the old one stays in place.
        auto connection = conn_.Connect();
        const std::lock_guard lock(mutex_);
        connection_ = std::move(connection);
    } catch (const std::exception&) {
        return false;
    }
    tlog::Verbose5(LogHeader(), "Connected to ", GetName());
    return true;
}

bool CJsonManager::IsConnected() {
    const std::lock_guard lock(mutex_);
    // A connection found closed is dropped at once, so its end is logged a single time. This call
    // waits while another thread's exchange holds the mutex.
    if (connection_ && !connection_->IsOpen()) {
        connection_.reset();
        tlog::Verbose5(LogHeader(), "Disconnected from ", GetName());
    }
    return connection_ != nullptr;
}

Json CJsonManager::ProcessRequest(const Json& request, std::chrono::milliseconds timeout) {
    const std::string text = Exchange(PrintJson(request), timeout);
    JsonParseError error;
    auto answer = ParseJson(text, &error);
    if (!answer) {
        tlog::Level(Severity::Error, LogHeader(), "ProcessRequest: decode error ", error.Text(), " in ",
                    FindMember(request, "_auth") ? "the answer to " + ForLog(request) : text);
        throw CConnError(Failure::JsonParsing);
    }
    // The mere presence of this member makes the answer a failure, whatever its value.
    if (FindMember(*answer, "ERROR")) {
        tlog::Level(Severity::Error, LogHeader(), "ProcessRequest: returned error for ", ForLog(request), " : ", text);
        throw CConnError(Failure::ServerError);
    }
    return std::move(*answer);
}

std::string CJsonManager::GetVarsXML() {
    return FetchText("_vars_xml", "vars.xml");
}

std::string CJsonManager::GetImage() {
    return FetchPicture("_image", "Image");
}

std::string CJsonManager::GetIco() {
    return FetchPicture("_ico", "Ico");
}

std::string CJsonManager::Exchange(std::string_view line, std::chrono::milliseconds timeout) {
    const std::lock_guard lock(mutex_);
    if (!connection_) throw CConnError(Failure::ConnectionClosed);
    // The mutex is held until the answer is in, so threads cannot get each other's answers. The
    // timeout starts only here, and the wait for the mutex comes on top of it.
    return connection_->Exchange(line, platform::After(timeout));
}

std::string CJsonManager::FetchText(std::string_view command, std::string_view what) {
    try {
        const Json answer = ProcessRequest(JsonObject(command, ""), kFetchTimeout);
        if (const auto text = FindString(answer, command)) return std::string(*text);
        // Thrown inside the try block, so that an answer without the expected text is logged like
        // a failed exchange.
        throw CConnError(Failure::JsonParsing);
    } catch (const CConnError&) {
        tlog::Level(Severity::Error, LogHeader(), "Can not get ", what, " from port ", GetName());
        throw;
    }
}

std::string CJsonManager::FetchPicture(std::string_view command, std::string_view what) {
    if (auto bytes = webutils::FromBase64(FetchText(command, what))) return std::move(*bytes);
    tlog::Level(Severity::Error, LogHeader(), "Can not decode ", what, " from port ", GetName());
    throw CConnError(Failure::JsonParsing);
}

}  // namespace vantik::processconn
