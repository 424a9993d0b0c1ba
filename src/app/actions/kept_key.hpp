// The key under which a system's measurements are kept: it names their folder in the data
// folder, so it is either the system's own key or a speaker model's name that is safe as one
// folder name. The equaliser actions use it for the acceptance mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app::actions {

// The manager's system key; only when the manager neither composes the system from products nor
// keys it otherwise, the speaker model's name, and then none when that name is empty or could
// leave its folder (a separator, "." or "..", a control character).
std::optional<std::string> kept_key(bool composes, const std::optional<std::string>& system_key,
                                    std::string_view model_name);

}  // namespace app::actions
