// The four models, in the order they are evaluated and of every per-model array.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kestrelshake {

inline constexpr std::size_t model_count = 4;

enum class model_code { as08, ba08, cb08, cy08 };
inline constexpr std::array<model_code, model_count> model_codes{model_code::as08, model_code::ba08,
                                                                 model_code::cb08, model_code::cy08};

// The models' names, as the outputs and messages name them.
inline constexpr std::array<std::string_view, model_count> model_names{"AS08", "BA08", "CB08",
                                                                       "CY08"};
constexpr std::string_view model_name(const model_code& model) {
    return model_names[static_cast<std::size_t>(model)];
}

}  // namespace kestrelshake
