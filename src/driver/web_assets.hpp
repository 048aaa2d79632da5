// The page's files compiled into the program (cmake/web_assets.cmake): the
// page, its script and style and the plotting library with its licence.
#pragma once

#include <span>
#include <string_view>

namespace kestrelshake {

struct web_asset {
    std::string_view path;   // the URL path, "/index.html", "/vendor/plotly/plotly.min.js"
    std::string_view bytes;  // the file's content as it was at build time
};

// Every file of web/, sorted by path.
std::span<const web_asset> web_assets();

}  // namespace kestrelshake
