// The list of the engine's output renderers.
#include "platform/report/renderers.h"

#include "platform/report/html.h"
#include "platform/report/plaintext.h"
#include "platform/report/render.h"
#include "platform/report/rtf.h"

namespace report
{

std::string Renderer::extension() const
{
    // "*.html;*.htm" is cut to "*.html" and returned as ".html"; without a ';' find gives npos and
    // substr keeps the whole pattern.
    std::string first = pattern.substr(0, pattern.find(';'));
    if (!first.empty() && first.front() == '*')
        first.erase(0, 1);
    return first;
}

const std::vector<Renderer> &renderers()
{
    // Built on the first call and kept, so the reference handed out stays valid.
    static const std::vector<Renderer> list = {
        {"PDF Document (PDF)", "*.pdf", writepdf},
        {"Web Page (HTML)", "*.html;*.htm", writehtml},
        {"Rich Text Format (RTF)", "*.rtf", writertf},
        {"Plain Text (TXT)", "*.txt", writeplaintext},
    };
    return list;
}

} // namespace report
