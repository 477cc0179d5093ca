#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "services/auth_store.h"
#include "support/faulty_provider.h"
#include "tools/processconn/conn.h"

namespace vantik::server {

/// An instance with a real account store and canned answers to all else. It carries one plug-in, "m1".
class CFakeInstance {
public:
    /// May answer a request in the instance's place.
    using Interceptor = std::function<std::optional<std::string>(std::string_view request)>;

    explicit CFakeInstance(const CParameters& parameters);

    std::unique_ptr<processconn::CConn> NewConn();

    /// Runs an `_auth` command behind the server's back.
    std::string Auth(std::string_view argument);
    void StoreUser(std::string_view name, std::string_view access, std::string_view password = "pw");
    void FailToStore();

    void Intercept(Interceptor interceptor);
    /// Every request that holds the text gets this answer.
    void Intercept(std::string text, std::string answer);

    /// The requests since the last call, but for the server's own.
    std::vector<std::string> TakeCommands();

private:
    class CClient;
    class CSource;

    std::string Answer(std::string_view request, int& authChangesSeen);

    std::recursive_mutex mutex_;
    std::shared_ptr<CFaultyProvider> storage_ = std::make_shared<CFaultyProvider>();
    CAuthStore store_;
    int authChanges_ = 0;
    Interceptor interceptor_;
    std::vector<std::string> commands_;
};

/// The password code in a store with the default realm.
std::string Code(std::string_view user, std::string_view password = "pw");

}  // namespace vantik::server
