// A finding of the import or of a check, and the catalogue that turns it into
// the words shown in the error list, the card and the protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// 1 an error, 2 a possible error; the code alone decides.
int32_t errortype(int32_t cod);

class terror
{
  public:
    static constexpr int otdelwidth = 5;
    static constexpr int podwidth = 8;

    // Code 0 and zeros; ERRTYPE by the rule.
    terror() { init(0); }
    // The common case: the code alone, the caller fills the fields it needs.
    explicit terror(int32_t cod) { init(cod); }
    terror(int32_t cod, std::string_view otdel, std::string_view pod, int32_t line, int32_t table,
           int32_t ipara, double rpara, int32_t nom, std::string_view spara, std::string_view otdel1,
           std::string_view pod1)
    {
        init(cod, otdel, pod, line, table, ipara, rpara, nom, spara, otdel1, pod1);
    }

    // The key texts are cut to their widths, never normalised.
    void init(int32_t cod, std::string_view otdel = {}, std::string_view pod = {}, int32_t line = 0,
              int32_t table = 0, int32_t ipara = 0, double rpara = 0, int32_t nom = 0,
              std::string_view spara = {}, std::string_view otdel1 = {}, std::string_view pod1 = {});

    // The full message with the record's values formatted in.
    std::string message() const;

    // The fields, in the order of the error table's columns.
    int32_t cod = 0;
    std::string otdel; // at most 5 characters
    std::string pod;   // at most 8 characters
    int32_t line = 0;
    int32_t table = 0; // exchange table kind 1..9, 0 for none
    int32_t ipara = 0;
    double rpara = 0;
    std::string spara;
    int32_t nom = 0;
    std::string otdel1; // at most 5 characters
    std::string pod1;   // at most 8 characters
    int32_t errtype = 1;
};

std::string CheckErrorPlace(const terror &e);
std::string CheckErrorName(const terror &e);
// Extra lines of the property cross-checks (250..253); empty for other codes.
std::string CheckErrorDetail(const terror &e);

// Names the catalogue takes from units above or beside it; they register at
// start-up. An unset source gives the empty text.
struct terrornamesources {
    // ExchangeFieldName: name of field nom of exchange table kind table.
    std::function<std::string(int32_t table, int32_t nom)> fieldname;
    // NAME of the forest-kind nomenclature row with this key.
    std::function<std::string(int32_t code)> forestkind;
    std::function<std::string(std::string_view code)> vsname;  // ownership kind
    std::function<std::string(std::string_view code)> vtname;  // territory kind
    std::function<std::string(std::string_view code)> ntpinfo; // land use
};
void seterrornamesources(terrornamesources sources);
