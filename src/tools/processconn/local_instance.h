#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vantik::processconn {

/// One JSON client of an instance in this library.
class CLocalClient {
public:
    struct Answer {
        std::string text;      ///< empty when the update thread did not get to the request
        bool changed = false;  ///< the state needs saving
    };

    virtual ~CLocalClient() = default;

    /// Runs the request on the update thread, giving it 5 s to begin.
    virtual Answer ProcessJson(std::string_view request) = 0;
};

/// What the web server needs of an instance in this library. Called from many threads at once.
class CLocalInstance {
public:
    virtual ~CLocalInstance() = default;

    /// The requests of clients of one `party` take turns with those of the other parties.
    virtual std::unique_ptr<CLocalClient> NewClient(std::string party) = 0;
    virtual void SaveState() = 0;
};

}  // namespace vantik::processconn
