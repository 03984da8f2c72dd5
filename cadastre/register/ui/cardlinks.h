// The register's forms that open one another. Each form's unit installs its
// opener when the register's forms are made (tcadregisterforms); a form whose
// opener is not installed leaves the button that needs it disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class QWidget;
namespace cadfiles
{
class tafilec;
}

namespace cadcards
{

// The ownership-right card of one right, modal. The caller has positioned
// the data module's property (or building) table and its rights on it.
struct trightcardrequest {
    std::string identifier; // the right's NOMKE, or the caller's own identifier
    std::string egn;        // the subject's EGN
    cadfiles::tafilec *file = nullptr;
    int32_t kind = 1; // 1 property, 2 building
    int32_t datatype = 0;
    int32_t acquisitionkind = -1;
    int32_t unitnumber = 0;
};
using trightcardopener = std::function<void(QWidget *owner, const trightcardrequest &request)>;
trightcardopener &rightcard();
// Opens the right card through its opener; a card that cannot be made is
// said with its reason.
void openrightcard(QWidget *owner, const trightcardrequest &request);

// The cadastral nomenclature picker, modal: true on OK with the chosen code
// and name. The plan is used by the mode that lists a plan's items only.
using tpickeropener = std::function<bool(QWidget *owner, int32_t mode, cadfiles::tafilec *file,
                                         const std::string &plan, std::string &code, std::string &name)>;
tpickeropener &nomenclaturepicker();

// The property and building cards, modal, on the object with the identifier.
using tcardopener = std::function<void(QWidget *owner, const std::string &identifier, cadfiles::tafilec *file)>;
tcardopener &propertycard();
tcardopener &buildingcard();

} // namespace cadcards
