#include "api/web_source.h"

#include "base/log.h"

namespace vantik {
namespace {

class CWebClient final : public processconn::CLocalClient {
public:
    CWebClient(CProcessHandle& process, std::string party)
        : process_(process), conversation_(process.Controller().NewConversation()), party_(std::move(party)) {}

    Answer ProcessJson(std::string_view request) override {
        const CScopedLogHeader header(process_.LogHeader());
        JsonAnswer answer =
            process_.UpdateThread().Context().ProcessJsonOnUpdateThread(*conversation_, request, party_);
        return {std::move(answer.text), answer.changed};
    }

private:
    CProcessHandle& process_;
    const std::unique_ptr<CJsonConversation> conversation_;
    const std::string party_;
};

class CWebInstance final : public processconn::CLocalInstance {
public:
    explicit CWebInstance(CProcessHandle& process) : process_(process) {}

    std::unique_ptr<processconn::CLocalClient> NewClient(std::string party) override {
        // Kept apart from the host's own clients, who share the empty party.
        return std::make_unique<CWebClient>(process_, "web " + party);
    }

    void SaveState() override {
        const CScopedLogHeader header(process_.LogHeader());
        process_.SaveState();
    }

private:
    CProcessHandle& process_;
};

}  // namespace

LocalWebSource MakeWebSource(CProcessHandle& process) {
    return {.owner = &process,
            .instance = std::make_unique<CWebInstance>(process),
            .health = [&process] { return *process.Health().Get(); },
            .logHeader = process.LogHeader()};
}

}  // namespace vantik
