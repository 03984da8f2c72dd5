#include "foundation/codepage.h"

#include <fstream>

namespace
{

unsigned char byteof(char c)
{
    return static_cast<unsigned char>(c);
}

template <class F> std::string mapbytes(std::string_view text, F f)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(f(byteof(c)));
    return out;
}

// The three flags of the guess; once set they stay set.
class tcodepageguess
{
  public:
    void examine(unsigned char b)
    {
        if (b >= 0xC0 && b != 0xD5 && !(b >= 0xE0 && b <= 0xEF) && b != 0xFC)
            win_ = true;
        else if (b >= 0x80 && b <= 0xBF)
            high_ = true;
        else if (b >= 0xE0 && b <= 0xEF)
            upper_ = true;
    }
    bool decided() const { return win_ || (high_ && upper_); }
    int result() const { return win_ ? 1 : high_ && upper_ ? 2 : 0; }

  private:
    bool win_ = false;
    bool high_ = false;
    bool upper_ = false;
};

} // namespace

std::string miktowin(std::string_view text)
{
    return mapbytes(text, [](unsigned char b) -> unsigned char {
        if (b >= 0x80 && b <= 0xBF)
            return static_cast<unsigned char>(b + 0x40);
        return b == 0xD5 ? 0xB9 : b;
    });
}

std::string wintomik(std::string_view text)
{
    return mapbytes(text, [](unsigned char b) -> unsigned char {
        if (b >= 0xC0)
            return static_cast<unsigned char>(b - 0x40);
        return b == 0xB9 ? 0xD5 : b;
    });
}

std::string cp866tomik(std::string_view text)
{
    return mapbytes(text, [](unsigned char b) -> unsigned char {
        return b >= 0xE0 && b <= 0xEF ? static_cast<unsigned char>(b - 0x30) : b;
    });
}

namespace
{

// Feeds bytes to the guess; true when a line end found it decided. The
// decision is taken only at the end of a line (LF), so the result depends on
// the line breaks: a CP866 line before a Windows-1251 one decides 2.
bool feed(tcodepageguess &g, const char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\n' && g.decided())
            return true;
        g.examine(byteof(p[i]));
    }
    return false;
}

} // namespace

int textcodepagebytes(std::string_view bytes)
{
    tcodepageguess g;
    feed(g, bytes.data(), bytes.size());
    return g.result();
}

int textcodepage(std::istream &in)
{
    tcodepageguess g;
    char buf[16384];
    while (in) {
        in.read(buf, sizeof buf);
        const auto got = static_cast<std::size_t>(in.gcount());
        if (got == 0 || feed(g, buf, got))
            break;
    }
    return g.result();
}

int textcodepage(const std::string &filename)
{
    std::ifstream in(filename, std::ios::binary);
    if (!in)
        return 0;
    return textcodepage(in);
}
