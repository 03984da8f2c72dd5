// The property search of a land district: the criteria a user gives, the
// statement they make (every value a bound parameter, only the district's
// table names written into the text), and the rows found, read on whatever
// thread runs it through a database connection of its own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The criteria as typed (Windows-1251); an empty one takes no part.
struct tpropertycriteria {
    std::string fromnumber, tonumber; // identifiers "region.property"
    std::string ntp, ntpnew;          // prefixes of the land-use codes
    std::string vt, vtnew, vs, wast, mes;
    std::string street, number; // NOMUL; prefix of NOM
    std::string oldnumber, oldparcel, oldquarter;
    std::string category; // a Roman numeral
    // "" none, else "Нормални", "Проектни" or "Исторически" as data types
    // "", "1" and "5".
    enum class tdatatype { none, normal, project, historic } datatype = tdatatype::none;

    // The former-plan search: one of its three criteria is given.
    bool formerplan() const;
};

// A statement and its named parameters.
struct tsearchstatement {
    std::string sql;
    struct tparam {
        std::string name; // ":p1" ...
        bool integer = false;
        int64_t number = 0;
        std::string text;
    };
    std::vector<tparam> params;
};

// The search over the district's tables (EKATTE, five digits).
tsearchstatement propertysearch(const std::string &ekatte, const tpropertycriteria &criteria);

// One property found.
struct tfoundproperty {
    int64_t nomke = 0;
    double plost = 0;
    std::string ntp, ntpnew, vt, vtnew, vs, mes, wast, datatype, nomul, nom;
    std::string oldnomke, parcel, kw; // of the former-plan search
};

// Runs the statement over the folder's tables on a connection of its own;
// raises the database's error.
std::vector<tfoundproperty> runpropertysearch(const std::string &folder, const tsearchstatement &statement);

// "Нормални", "Проектни", "Исторически" of the data types "", "1", "5";
// empty for another one.
std::string datatypename(const std::string &datatype);
