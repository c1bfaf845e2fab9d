#pragma once

#include "app/render_run.h"
#include "cli/info.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace korvex {

// The bounds of `korvex-cli render`'s --dpi and --zoom.
inline constexpr int32_t kMinRenderDpi = 10;
inline constexpr int32_t kMaxRenderDpi = 2400;
inline constexpr int32_t kMinRenderZoom = 10;
inline constexpr int32_t kMaxRenderZoom = 1000;

// The subcommand: every file in turn, each failure reported on `errors` with the file's name
// while the other files are still rendered. Returns the exit status (0, or 1 when a file
// failed).
int RunRender(const std::vector<std::string>& files, const TRenderOptions& options,
              std::ostream& errors);

} // namespace korvex
