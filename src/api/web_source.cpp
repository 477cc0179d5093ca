#include "api/web_source.h"

#include "base/log.h"

namespace vantik {
namespace {

class CWebClient final : public processconn::CLocalClient {
public:
    explicit CWebClient(CProcessHandle& process)
        : process_(process), conversation_(process.Controller().NewConversation()) {}

    Answer ProcessJson(std::string_view request) override {
        const CScopedLogHeader header(process_.LogHeader());
        JsonAnswer answer = process_.UpdateThread().Context().ProcessJsonOnUpdateThread(*conversation_, request);
        return {std::move(answer.text), answer.changed};
    }

private:
    CProcessHandle& process_;
    const std::unique_ptr<CJsonConversation> conversation_;
};

class CWebInstance final : public processconn::CLocalInstance {
public:
    explicit CWebInstance(CProcessHandle& process) : process_(process) {}

    std::unique_ptr<processconn::CLocalClient> NewClient() override { return std::make_unique<CWebClient>(process_); }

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
