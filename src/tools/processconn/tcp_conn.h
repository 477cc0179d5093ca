#pragma once

#include "tools/processconn/conn.h"

namespace vantik::processconn {

/// Reaches an instance, which may run in another process, over its JSON port.
class CTcpConn final : public CConn {
public:
    CTcpConn(std::string host, unsigned port);

    bool IsLocalConnection() const override { return false; }

private:
    std::unique_ptr<CConnInstance> Open(ClosedSignal closed, platform::Deadline deadline,
                                        std::string_view party) override;

    const std::string host_;
    const unsigned port_;
};

}  // namespace vantik::processconn
