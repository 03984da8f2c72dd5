#include "project/tables/projdbfile.h"

#include "foundation/strutil.h"

namespace
{

bool isdigit09(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string normotdel(std::string_view otdel)
{
    std::string s = trimblanks(otdel);
    while (!s.empty() && !isdigit09(s.back()))
        s.pop_back();
    return padleft(s, 5);
}

std::string normpod(std::string_view pod)
{
    std::string s = trimblanks(pod);
    if (!s.empty() && isdigit09(s.front()))
        s += "  ";
    return padleft(s, 8);
}

std::string tprojdbfile::tablename(const std::string &reffile, std::string_view code, std::string_view suffix)
{
    std::string folder, name, extension;
    splitfilename(reffile, folder, name, extension);
    return folder + std::string(code) + std::string(suffix);
}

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
