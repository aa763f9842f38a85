// The simulated shell: program starts are recorded and answered from the test's table.
#pragma once

#include "platform/Platform.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::sim {

struct SimShellCall {
    WinId owner = 0;
    std::optional<std::string> verb;
    std::string file;
    std::optional<std::string> params;
    std::optional<std::string> dir;
    int show = 0;
    std::uintptr_t result = 0;
    // The environment the started program inherits: the caller's at the time of the call.
    std::vector<std::pair<std::string, std::string>> environment;
};

class SimShell {
  public:
    // What the shell answers when nothing else is set: above 32, a successful start.
    static constexpr std::uintptr_t kSuccess = 42;

    const std::vector<SimShellCall>& calls() const { return calls_; }
    // The answer for a file, compared byte for byte as the program hands it over.
    void setResult(const std::string& file, std::uintptr_t result) { results_[file] = result; }
    // Decides every answer while set, ahead of setResult.
    void onExecute(std::function<std::uintptr_t(const SimShellCall&)> handler) {
        handler_ = std::move(handler);
    }

    // The user answers No to every elevation prompt: a start with the verb "runas" is called
    // off (ERROR_CANCELLED), as the extended call reports it.
    bool declineElevation = false;

    std::uintptr_t execute(SimShellCall call) {
        if (declineElevation && call.verb == std::optional<std::string>("runas")) {
            call.result = 1223;
        } else if (handler_) {
            call.result = handler_(call);
        } else {
            auto it = results_.find(call.file);
            call.result = it == results_.end() ? kSuccess : it->second;
        }
        calls_.push_back(call);
        return call.result;
    }

  private:
    std::vector<SimShellCall> calls_;
    std::map<std::string, std::uintptr_t> results_;
    std::function<std::uintptr_t(const SimShellCall&)> handler_;
};

} // namespace qm::sim
