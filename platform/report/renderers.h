// The output renderers of the engine, as the preview's save dialog and the
// output set-up list them: a display name, a file pattern ("*.html;*.htm",
// the first one gives the default extension) and the writer.
#pragma once

#include "platform/report/pagestream.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace report
{

struct Renderer {
    std::string name;    // display name
    std::string pattern; // file patterns separated by ';'
    std::function<void(const Document &, const std::filesystem::path &)> write;

    // The first pattern without its leading "*": ".html".
    std::string extension() const;
};

const std::vector<Renderer> &renderers();

} // namespace report
