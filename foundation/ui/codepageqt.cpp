/*
 * Converts between Windows-1251 bytes and QString one character at a time, using the cp1251
 * mapping in both directions.
 */
#include "foundation/ui/codepageqt.h"

#include "foundation/cp1251.h"

QString fromwin(std::string_view text)
{
    QString out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (char ch : text)
        out.append(QChar(static_cast<char16_t>(cp1251::tounicode(static_cast<unsigned char>(ch)))));
    return out;
}

std::string towin(const QString &text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        // A surrogate pair is joined into one code point and its second half skipped, so an emoji
        // becomes one '?', not two.
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        int b = cp1251::fromunicode(c);
        out.push_back(b < 0 ? '?' : static_cast<char>(b));
    }
    return out;
}
