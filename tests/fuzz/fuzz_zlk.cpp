// Saved-query files come from users: any bytes must read into condition rows,
// and the rows written back must read back the same.
#include "forest/ui/zaqvka.h"
#include "tests/fuzz/fuzzsupport.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using fuzzsupport::check;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    const std::vector<tcondition> rows = zlkconditions(bytes);
    check(!rows.empty() && rows.front().connector.empty());
    for (const tcondition &row : rows)
        check(row.field >= 0 && size_t(row.field) <= tdefssql().size());
    const std::string text = zlktext(rows);
    check(zlkconditions(text) == rows);
    check(zlktext(zlkconditions(text)) == text);
    // The filter built from them binds every bound.
    if (const std::optional<tzaqvka> query = makezaqvka(rows, ','))
        for (const tzaqvka::tvalue &value : query->values)
            check(query->where.find(';') == std::string::npos && !value.field.empty());
    return 0;
}
