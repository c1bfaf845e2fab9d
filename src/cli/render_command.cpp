/*
 * Renders each archive to PNG files in turn. A failing archive is reported on the given stream
 * with its name and sets the status to 1, while the files after it are still rendered.
 */
#include "cli/render_command.h"

#include <exception>
#include <ostream>

namespace korvex {

int RunRender(const std::vector<std::string>& files, const TRenderOptions& options,
              std::ostream& errors) {
    int status = 0;
    for (const std::string& file : files) {
        try {
            RenderArchiveToPng(file, options);
        } catch (const std::exception& e) {
            errors << file << ": " << e.what() << '\n';
            status = 1;
        }
    }
    return status;
}

} // namespace korvex
