// Answers of the protected-site service come from the web: any bytes must parse
// or fail with the library's own errors, never harm; what the writer makes of a
// tree must parse to a tree that writes the same text, and member lookups must
// find what the walk of the members shows.
#include "layers/json.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{

std::unique_ptr<TJSONarray> parse(const std::string &text)
{
    try {
        return ParseText(text);
    } catch (const TJSONError &) {
    } catch (const tconverterror &) {
    }
    return nullptr;
}

void walk(TJSONbase *node)
{
    auto *container = dynamic_cast<TJSONarray *>(node);
    if (!container)
        return;
    for (int i = 0; i < container->Count(); ++i) {
        TJSONbase *child = container->GetChild(i);
        if (!child || child->Parent() != container)
            std::abort();
        if (container->Kind() == jsobject) {
            TJSONbase *found = container->GetField(container->NameOf(i));
            // The index gives the last member of a name.
            for (int k = i + 1; k < container->Count() && found == child; ++k)
                if (container->NameOf(k) == container->NameOf(i))
                    std::abort();
            if (!found || container->NameOf(i).empty())
                std::abort();
        }
        walk(child);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::unique_ptr<TJSONarray> top = parse(text);
    if (top) {
        walk(top.get());
        const std::string once = top->Text();
        std::unique_ptr<TJSONarray> again = parse(once);
        if (!again || again->Text() != once)
            std::abort();
    }
    std::istringstream in(text);
    try {
        ParseStream(in);
    } catch (const TJSONError &) {
    } catch (const tconverterror &) {
    }
    return 0;
}
