// Faulting mechanisms by name, where a rake is asked for: each stands for the
// rake at the middle of its class, so that every model's style-of-faulting
// flags take that class (strike-slip |rake| < 30 or > 150; normal and reverse
// -150 to -30 and 30 to 150, AS08 and CY08 narrowing normal faulting to -120
// to -60).
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace kestrelshake {

struct named_mechanism {
    std::string_view name;
    float rake;  // degrees
};

inline constexpr std::array<named_mechanism, 3> mechanisms{{
    {"strike-slip", 0.0f},
    {"normal", -90.0f},
    {"reverse", 90.0f},
}};

// The rake a mechanism's name stands for; empty for a name that is none of them.
constexpr std::optional<float> mechanism_rake(std::string_view name) {
    for (const named_mechanism& m : mechanisms) {
        if (m.name == name) return m.rake;
    }
    return std::nullopt;
}

}  // namespace kestrelshake
