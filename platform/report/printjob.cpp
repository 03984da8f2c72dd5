// The pages of a print run.
#include "platform/report/printjob.h"

#include <algorithm>
#include <cctype>

namespace report
{

namespace
{

// A whole number at the start of the text; -1 when there is none.
long long number(const std::string &text, size_t &at)
{
    while (at < text.size() && text[at] == ' ')
        ++at;
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return -1;
    long long v = 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        // The cap at 2^40 keeps a long run of digits from overflowing; ten times the cap still
        // fits in long long.
        v = std::min(v * 10 + (text[at] - '0'), 1LL << 40);
        ++at;
    }
    while (at < text.size() && text[at] == ' ')
        ++at;
    return v;
}

} // namespace

std::vector<size_t> PrintJob::pages(size_t count) const
{
    std::vector<size_t> out;
    // Takes page numbers from 1, both ends included, and stores indexes from 0. A reversed range
    // such as "7-3" adds nothing; pages asked for twice are added twice.
    const auto add = [&](long long from, long long to) {
        from = std::max(from, 1LL);
        to = std::min(to, static_cast<long long>(count));
        for (long long p = from; p <= to; ++p)
            out.push_back(static_cast<size_t>(p - 1));
    };
    if (selection.find_first_not_of(' ') == std::string::npos) {
        add(firstpage, lastpage);
        return out;
    }
    size_t at = 0;
    while (at < selection.size()) {
        const long long from = number(selection, at);
        long long to = from;
        if (at < selection.size() && selection[at] == '-') {
            ++at;
            to = number(selection, at);
            // "5-" runs to the end.
            if (to < 0)
                to = static_cast<long long>(count);
        }
        // With no number in front, from is -1 and the entry is dropped, so "-3" selects nothing.
        if (from >= 0)
            add(from, to);
        // Whatever follows the number or range is skipped up to the comma: "3x,5" gives pages 3
        // and 5. Stepping past the comma also makes sure the loop moves on.
        while (at < selection.size() && selection[at] != ',')
            ++at;
        ++at;
    }
    return out;
}

} // namespace report
