/*
 * Builds the blank-padded keys and the file names that the project tables share, and gives their
 * base class its deferred opening and its check before a write.
 */
#include "project/tables/projdbfile.h"

#include "foundation/strutil.h"

namespace
{

bool isdigit09(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

// Every row a table reader writes makes these several times: the key is put
// together once, in place, without a string per step.
std::string normotdel(std::string_view otdel)
{
    std::string_view s = trimmedview(otdel);
    while (!s.empty() && !isdigit09(s.back()))
        s.remove_suffix(1);
    // "12a" is cut to "12" and becomes "   12"; a text longer than 5 characters is kept whole.
    std::string key(s.size() < 5 ? 5 - s.size() : 0, ' ');
    key.append(s);
    return key;
}

std::string normpod(std::string_view pod)
{
    const std::string_view s = trimmedview(pod);
    const bool digit = !s.empty() && isdigit09(s.front());
    // "1" counts as 3 characters, so five blanks go before it and two after it; "a" gets seven
    // blanks before it and none after.
    const std::size_t length = s.size() + (digit ? 2 : 0);
    std::string key(length < 8 ? 8 - length : 0, ' ');
    key.append(s);
    if (digit)
        key.append("  ");
    return key;
}

std::string tprojdbfile::tablename(const std::string &reffile, std::string_view code, std::string_view suffix)
{
    std::string folder, name, extension;
    splitfilename(reffile, folder, name, extension);
    return folder + std::string(code) + std::string(suffix);
}

// The file name takes the whole suffix; only the copy kept in suffix_ is cut, so "OGF1" is
// remembered as "OGF".
tprojdbfile::tprojdbfile(const std::string &reffile, std::string_view code, std::string_view suffix,
                         std::vector<std::string> indexexpressions)
    : tdbfile(tablename(reffile, code, suffix), std::move(indexexpressions), deferopen{}),
      code_(code.substr(0, 2)), suffix_(suffix.substr(0, 3))
{
}

bool tprojdbfile::writable()
{
    if (!isactive())
        return false;
    if (!dataset().readonly())
        return true;
    reportunwritable();
    return false;
}
