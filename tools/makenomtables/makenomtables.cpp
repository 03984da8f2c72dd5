// Stand-in national nomenclature tables of the program folder: the columns and
// index columns the program reads, and a small coherent set of codes (a few
// species and site types, two regional directorates with their forestry
// enterprises and land districts, Natura 2000 sites of both kinds). An
// administration's own tables replace them file by file.
//
//   makenomtables [output folder]     (default: the source tree's resources/)
#include "foundation/cp1251.h"
#include "platform/db/dbf.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using db::FieldType;

// Describes a set of dBASE tables as plain data and writes each one to its own file in the output
// folder. tables builds the list with the small helpers num, chr, lgc and coded; main passes each
// entry to write, which creates the file from the columns and then adds the rows. Cell values are
// kept as UTF-8 text and take their final type only in write, guided by the column at the same
// position. The run stops at the first error, and files finished before it stay in the folder.
struct tcol {
    const char *name;
    FieldType type;
    int width;
    int decimals = 0;
};

// A whole file as data: each row needs exactly one text per column, in column order, or write
// throws. File names must differ in more than upper and lower case, because on a file system that
// ignores case the later table would replace the earlier one.
struct ttable {
    const char *file; // the spelling the program uses
    std::vector<tcol> columns;
    std::vector<std::vector<const char *>> rows; // UTF-8, one text per column
};

// A whole-number column: decimals stays 0, which suits write, where numeric cells are read as
// integers. The width limits the digits, so 3 allows codes up to 999.
tcol num(const char *name, int width)
{
    return {name, FieldType::Numeric, width};
}
// The width counts bytes after the conversion to CP1251, where a Cyrillic letter takes one byte.
// "София" needs 5 places in the file although its UTF-8 text has 10 bytes.
tcol chr(const char *name, int width)
{
    return {name, FieldType::Character, width};
}
// The width of 1 is only descriptive, as write passes no length for logical columns.
tcol lgc(const char *name)
{
    return {name, FieldType::Logical, 1};
}

// The common shape: a numeric code, then its name.
ttable coded(const char *file, const char *code, int width, std::vector<std::vector<const char *>> rows)
{
    // The name column is fixed at NAME with 60 places, so a table with another name column,
    // another width or more columns is spelled out in full instead. The rows are moved, since the
    // parameter is already a copy.
    return {file, {num(code, width), chr("NAME", 60)}, std::move(rows)};
}

// Tables refer to each other by code value alone and nothing here checks the links, so a changed
// code must be changed wherever it is used. For example GS 11 in NGS has EKNM 65231, which NZEML
// lists under OBS 2246, the municipality Самоков of NOBS.
std::vector<ttable> tables()
{
    // The order of the entries only decides the order in which the files are written; links
    // between tables do not depend on it.
    std::vector<ttable> t;

    // Forest description nomenclatures.
    t.push_back({"NDV.dbf",
                 {num("DV", 3), chr("NAME", 30), chr("SNAME", 8), num("DV1", 3)},
                 {{"11", "Бял бор", "бб", "11"},
                  {"12", "Смърч", "см", "13"},
                  {"13", "Черен бор", "чб", "13"},
                  {"17", "Ела", "ел", "11"},
                  {"21", "Бук", "бк", "21"},
                  {"122", "Източен бук", "иб", "21"},
                  {"65", "Горун", "гн", "65"},
                  {"66", "Цер", "цр", "65"},
                  {"74", "Бяла акация", "ба", "74"}}});
    // OBLS is a character column because it packs several numbers into one text, as in "1,2,3".
    // Row 0 stands for an undetermined type, with zero limits and an empty list; the zeros must be
    // written out because a numeric cell cannot be empty.
    t.push_back({"NMESTO.dbf",
                 {num("MESTORASTE", 3), chr("NAME", 30), chr("SNAME", 8), num("HMIN", 4), num("HMAX", 4),
                  chr("OBLS", 40)},
                 {{"0", "Неопределено", "", "0", "0", ""},
                  {"1", "Сухо бедно", "А0", "0", "600", "1,2"},
                  {"11", "Свежо средно богато", "В2", "200", "800", "1,2,3"},
                  {"131", "Скалисто", "В1", "300", "2500", "1,2,3,4"},
                  {"152", "Сипеи", "А0", "300", "2500", "1,2,3,4"}}});
    t.push_back(coded("NBOG.DBF", "BOG", 2, {{"1", "бедни"}, {"2", "средно богати"}, {"3", "богати"}}));
    t.push_back(coded("NCELZA.dbf", "CEL", 3,
                      {{"1", "дървопроизводство"}, {"2", "защита на почвата"}, {"3", "рекреация"}}));
    t.push_back(
        coded("NDENS.dbf", "DENSITY", 2, {{"1", "рохкави"}, {"2", "слабо уплътнени"}, {"3", "плътни"}}));
    t.push_back(coded("NDEPTH.dbf", "DEPTH", 2,
                      {{"1", "много плитки"},
                       {"2", "плитки"},
                       {"3", "средно дълбоки"},
                       {"4", "дълбоки"},
                       {"5", "много дълбоки"}}));
    // Code 0 is a real entry here, meaning no erosion, and not a missing value. NPASHA and nlegal
    // begin with a meaningful 0 in the same way.
    t.push_back(coded("NEROZIA.DBF", "EROZIA", 2,
                      {{"0", "без ерозия"}, {"1", "слаба"}, {"2", "средна"}, {"3", "силна"}}));
    t.push_back(
        coded("NETAJDV.DBF", "ETAJ", 2, {{"1", "първи етаж"}, {"2", "втори етаж"}, {"3", "подраст"}}));
    // The first four codes are directions and 5 stands for level ground, so the codes cannot be
    // treated as an even division of the compass.
    t.push_back(coded("NIZL.dbf", "IZL", 2,
                      {{"1", "северно"}, {"2", "източно"}, {"3", "южно"}, {"4", "западно"}, {"5", "равно"}}));
    // The stoniness texts of the site types take a name up to its first blank.
    t.push_back(coded("NKAMEN.dbf", "KAMEN", 1,
                      {{"1", "некаменливи"},
                       {"2", "слабо каменливи"},
                       {"3", "средно каменливи"},
                       {"4", "силно каменливи"},
                       {"5", "скелетни"}}));
    t.push_back(coded("NKLAS.DBF", "KLAS", 3,
                      {{"1", "иглолистен"}, {"2", "буков"}, {"3", "издънков за превръщане"}}));
    t.push_back(coded("NMEHSAST.DBF", "SASTAV", 2,
                      {{"1", "песъчливи"}, {"2", "глинесто-песъчливи"}, {"3", "глинести"}}));
    t.push_back(
        coded("NOBLAST.DBF", "OBLAST", 3,
              {{"1", "Долна равнинно-хълмиста"}, {"2", "Горна хълмисто-предпланинска"}, {"3", "Планинска"}}));
    t.push_back(coded("NOSS.dbf", "OSS", 3, {{"1", "гранит"}, {"2", "гнайс"}, {"3", "варовик"}}));
    t.push_back(coded("NPASHA.dbf", "PASHA", 2, {{"0", "без паша"}, {"1", "слаба"}, {"2", "силна"}}));
    t.push_back(coded("NPO.DBF", "PO", 2, {{"1", "висока"}, {"2", "средна"}, {"3", "ниска"}}));
    t.push_back(coded("NPOP.dbf", "OP", 2, {{"1", "I клас"}, {"2", "II клас"}, {"3", "III клас"}}));
    t.push_back(coded(
        "NPOCHVA.dbf", "POCHVA", 3,
        {{"1", "алувиални"}, {"2", "делувиални"}, {"19", "кафяви горски"}, {"24", "планинско-ливадни"}}));
    // This table and the next have the same columns and rows under two file names, so a change to
    // one belongs in the other too.
    t.push_back(coded("NPODPO.dbf", "PODPOAS", 3, {{"1", "нископланински"}, {"2", "среднопланински"}}));
    t.push_back(coded("NPODPOAS.dbf", "PODPOAS", 3, {{"1", "нископланински"}, {"2", "среднопланински"}}));
    // CKOD is one place wide and holds a Cyrillic letter. That letter is two bytes in UTF-8 and
    // fits only because write converts the text before storing it.
    t.push_back({"NPOVREDI.dbf",
                 {num("POVREDI", 3), chr("CKOD", 1), chr("NAME", 60)},
                 {{"1", "А", "от вятър"}, {"2", "Б", "от сняг"}, {"3", "В", "от насекоми"}}});
    t.push_back(coded("NPPOD.dbf", "PODG", 3, {{"1", "на площадки"}, {"2", "на ивици"}, {"3", "пълна"}}));
    t.push_back(
        coded("NPRED.dbf", "PRED", 3, {{"1", "дървопроизводство"}, {"2", "водоохранна"}, {"3", "защитна"}}));
    t.push_back(coded("NPROIZ.DBF", "PROIZ", 2, {{"1", "семенен"}, {"2", "издънков"}, {"3", "изкуствен"}}));
    t.push_back(coded("NRELEF.DBF", "RELEF", 2, {{"1", "било"}, {"2", "склон"}, {"3", "долина"}}));
    t.push_back(
        coded("NSECH.DBF", "SECH", 3, {{"1", "отгледна"}, {"2", "санитарна"}, {"3", "възобновителна"}}));
    t.push_back(coded("NSAST.DBF", "SAST", 2, {{"1", "добро"}, {"2", "задоволително"}, {"3", "лошо"}}));
    t.push_back(coded("NSMES.DBF", "SMES", 2, {{"1", "по групи"}, {"2", "по редове"}}));
    t.push_back(coded("NSTCEL.DBF", "STCEL", 3, {{"1", "едра строителна дървесина"}, {"2", "дърва"}}));
    t.push_back(coded("NSTROEJ.DBF", "STROEJ", 2,
                      {{"1", "едноетажни"}, {"2", "двуетажни"}, {"3", "разновъзрастни"}}));
    t.push_back(coded("NTL.DBF", "TL", 3, {{"1", "Централно"}, {"2", "Северно"}}));
    t.push_back(coded("NVG.DBF", "VG", 3,
                      {{"1", "иглолистни"}, {"2", "широколистни високостъблени"}, {"3", "издънкови"}}));
    t.push_back(coded("nvg18.dbf", "KOD", 3, {{"1", "иглолистни"}, {"2", "широколистни"}}));
    t.push_back(
        coded("NVIDERO.DBF", "EROZIA", 2, {{"1", "плоскостна"}, {"2", "браздова"}, {"3", "ровинна"}}));
    t.push_back(coded("NVL.DBF", "VLAGA", 2, {{"1", "сухи"}, {"2", "свежи"}, {"3", "влажни"}}));
    t.push_back(coded("NVO.DBF", "VO", 2, {{"1", "стопанска"}, {"2", "защитна"}}));
    t.push_back(coded("NVP.DBF", "VP", 3,
                      {{"1", "Семенно насаждение"},
                       {"2", "Издънково насаждение"},
                       {"3", "Склопена култура"},
                       {"4", "Несклопена култура"},
                       {"7", "Сечище"},
                       {"9", "Голина"},
                       {"11", "Поляна"},
                       {"20", "Нелесопригодна голина"}}));
    t.push_back(coded("NZAPAS.DBF", "ZAPAS", 3, {{"1", "по таблици"}, {"2", "глазомерно"}}));
    // The habitat code has to be text: "91E0" contains a letter, and read as a number it would
    // stop there and become 91.
    t.push_back({"nmestoob.DBF",
                 {chr("MESTOOB", 4), chr("NAME", 100)},
                 {{"9110", "Букови гори от типа Luzulo-Fagetum"},
                  {"9130", "Букови гори от типа Asperulo-Fagetum"},
                  {"91E0", "Алувиални гори с Alnus glutinosa и Fraxinus excelsior"}}});
    // Recommended species and site data of a site type in a region, with the
    // two rows whose absence other code answers with fixed defaults.
    t.push_back({"nmestoobl.dbf",
                 {num("MESTORASTE", 3), num("OBL", 2), chr("DV", 30), chr("DV1", 200), chr("BOVL", 10),
                  chr("TYPME", 30), chr("NAKLON", 30), chr("IZL", 30), chr("POCHVA", 30)},
                 {{"11", "1", "бк,гн,чб", "бк", "В2,3", "свежо", "наклонено", "С", "кафява горска"},
                  {"11", "2", "бк,ела", "бк", "В2", "свежо", "стръмно", "СИ", "кафява горска"},
                  {"1", "1", "бб,чб", "бб", "А0,1", "сухо", "равно", "Ю", "канелена"}}});
    t.push_back(coded("NNS.DBF", "KOD", 3, {{"1", "запазване"}, {"2", "възстановяване"}}));
    t.push_back(
        coded("nvidd.DBF", "VIDD", 3, {{"1", "благороден елен"}, {"2", "сърна"}, {"3", "дива свиня"}}));

    // Ownership, territory and the regional structure. The municipality code
    // begins with its region's code.
    t.push_back({"NVS.DBF",
                 {num("VS", 2), chr("NAME", 60), chr("SNAME", 15)},
                 {{"1", "държавна публична", "ДПС"},
                  {"2", "държавна частна", "ДЧС"},
                  {"3", "общинска публична", "ОПС"},
                  {"4", "общинска частна", "ОЧС"},
                  {"5", "частна", "ЧС"}}});
    // The codes here are not those of the next table, though the three kinds of territory are the
    // same.
    t.push_back({"NVT.DBF",
                 {num("VT", 2), chr("NAME", 60), chr("SNAME", 15)},
                 {{"1", "горска", "гор."}, {"2", "земеделска", "зем."}, {"3", "урбанизирана", "урб."}}});
    // Here forest territory is 3 and urban territory 1, while NVT has them the other way round,
    // and farmland moves from 2 to 4. A code from one table must not be looked up in the other.
    t.push_back({"Nvtnew.DBF",
                 {num("VT", 2), chr("NAME", 60), chr("SNAME", 15)},
                 {{"1", "урбанизирана", "урб."}, {"3", "горска", "гор."}, {"4", "земеделска", "зем."}}});
    // Region codes are text, so that they can be compared with the first two characters of a
    // municipality code: 22 belongs to 2246 and 2240, and 16 to 1601.
    t.push_back({"NOBL.DBF", {chr("OBL", 2), chr("IME", 30)}, {{"22", "София"}, {"16", "Пловдив"}}});
    // RS is left blank in all three rows; an empty text is allowed in a character column.
    t.push_back({"NOBS.DBF",
                 {chr("OBS", 4), chr("IME", 30), chr("RS", 4)},
                 {{"2246", "Самоков", ""}, {"2240", "Ихтиман", ""}, {"1601", "Асеновград", ""}}});
    // EKNM is text because codes such as 04279 begin with a zero that a number would lose. SELO
    // carries the blank after its abbreviation, so prefix and name can be joined directly.
    t.push_back(
        {"NZEML.DBF",
         {chr("OBS", 4), chr("EKNM", 5), chr("IME", 30), chr("SELO", 10), chr("PCODE", 4), chr("RAJON", 30)},
         {{"2246", "65231", "Самоков", "гр. ", "2000", ""},
          {"2246", "04279", "Бели Искър", "с. ", "2014", ""},
          {"2240", "32901", "Ихтиман", "гр. ", "2050", ""},
          {"1601", "00702", "Асеновград", "гр. ", "4230", ""},
          {"1601", "07260", "Бачково", "с. ", "4241", ""}}});
    // RDG is the key that NGS uses to assign its units to a directorate. In these rows the first
    // digit of GS repeats it: 11 and 12 belong to 1, 21 and 22 to 2.
    t.push_back({"NRDG.DBF", {chr("RDG", 1), chr("IME", 40)}, {{"1", "София"}, {"2", "Пловдив"}}});
    // VID: 0 a state forestry, 1 a state hunting unit.
    t.push_back(
        {"NGS.DBF",
         {chr("GS", 2), chr("IME", 30), chr("EKNM", 5), chr("RDG", 1), chr("SNAME", 10), num("VID", 1)},
         {{"11", "Самоков", "65231", "1", "Самоков", "0"},
          {"12", "Ихтиман", "32901", "1", "Ихтиман", "0"},
          {"21", "Асеновград", "00702", "2", "Асеновгр.", "0"},
          {"22", "Тракия", "00702", "2", "Тракия", "1"}}});
    // Natura 2000 sites: COD is the site's number (its code from the third
    // character on), ID the whole code.
    t.push_back({"NN2K.DBF",
                 {num("COD", 4), chr("IME", 60), chr("ID", 9), lgc("HAB"), lgc("BIRD")},
                 {{"308", "Верила", "BG0000308", "T", "F"},
                  {"495", "Рила", "BG0000495", "T", "F"},
                  {"254", "Бесапарски възвишения", "BG0000254", "T", "F"},
                  {"2063", "Западни Родопи", "BG0002063", "F", "T"},
                  {"2049", "Бесапарски ридове", "BG0002049", "F", "T"}}});
    // The next table repeats these rows under another file name, with the same key column N1; keep
    // the two alike.
    t.push_back(coded("NZA.DBF", "N1", 3, {{"1", "за собственост"}, {"2", "за ползване"}}));
    t.push_back(coded("noza.dbf", "N1", 3, {{"1", "за собственост"}, {"2", "за ползване"}}));

    // Cadastral register nomenclatures.
    t.push_back({"NNTP.DBF",
                 {num("NTP", 4), chr("NAME", 60), num("NTPNEW", 4), chr("SNAME1", 20)},
                 {{"2110", "Широколистна гора", "1110", "шир.гора"},
                  {"2112", "Иглолистна гора", "1120", "игл.гора"},
                  {"2121", "Голина", "1130", "голина"},
                  {"2212", "Ливада", "1212", "ливада"}}});
    // NTP here holds the new codes, the ones NNTP gives in NTPNEW: 2110 there leads to 1110 here,
    // with the same name. Each NTPNEW value used in NNTP needs a row in this table.
    t.push_back({"NNTPNEW.DBF",
                 {num("NTP", 4), chr("NAME", 60), chr("SNAME", 20)},
                 {{"1110", "Широколистна гора", "шир.гора"},
                  {"1120", "Иглолистна гора", "игл.гора"},
                  {"1130", "Голина", "голина"},
                  {"1212", "Ливада", "ливада"}}});
    // The name comes before the number here, and the rows follow suit. write goes by position and
    // not by column name, so swapping only the columns would send "Гора" to the number conversion,
    // which throws.
    t.push_back({"NNTPNN.DBF", {chr("NAME", 60), num("TYP", 3)}, {{"Гора", "1"}, {"Ливада", "2"}}});
    // nhars further down has the same key column and the same two entries, but with a key width of
    // 3 instead of 2.
    t.push_back(coded("NVIDS.DBF", "VIDS", 2, {{"1", "физическо лице"}, {"2", "юридическо лице"}}));
    t.push_back(coded("NZAKON.DBF", "NWG", 3, {{"1", "Закон за горите"}, {"2", "Закон за собствеността"}}));
    t.push_back(coded("NVIDZ.DBF", "VIDZ", 3, {{"1", "възстановена собственост"}, {"2", "покупка"}}));
    t.push_back(coded("NVIDN.DBF", "VIDNAST", 3, {{"1", "наследник"}, {"2", "съсобственик"}}));
    // Country codes are letters, so the key is a character column and coded, which makes a numeric
    // key, does not fit.
    t.push_back({"NSTR.DBF", {chr("KODSTR", 3), chr("NAME", 40)}, {{"BG", "България"}, {"GR", "Гърция"}}});
    // The key column is called CONST as in NCONST, but the numbering differs: "паянтова" is 2 here
    // and 3 there.
    t.push_back(coded("NTABLE1.DBF", "CONST", 2, {{"1", "масивна"}, {"2", "паянтова"}}));
    // The category is digits in a character column, so it has to be compared as text.
    t.push_back({"ntable2.dbf",
                 {chr("KAT", 2), chr("NAME", 60)},
                 {{"1", "първа категория"}, {"2", "втора категория"}}});
    t.push_back(coded("NCONST.DBF", "CONST", 2, {{"1", "масивна"}, {"2", "полумасивна"}, {"3", "паянтова"}}));
    t.push_back(
        {"NDOK.DBF", {num("VIDDOK", 3), chr("NAME", 60)}, {{"1", "нотариален акт"}, {"2", "решение на ПК"}}});
    t.push_back(coded("NTYP.DBF", "TYP", 3, {{"1", "имот"}, {"2", "сграда"}}));
    // FUNCPNEW points to a row of Nfpnew: 100 leads to 510, a residential building, and 200 to
    // 600, an agricultural one.
    t.push_back(
        {"NFUNC.DBF",
         {num("FUNCP", 3), chr("NAME", 60), chr("SNAME", 20), num("FUNCPNEW", 3)},
         {{"100", "Жилищна сграда", "жил.", "510"}, {"200", "Селскостопанска сграда", "с.стоп.", "600"}}});
    // Code 100 exists here too but means a building in general, whereas in NFUNC it is a
    // residential one. Old codes therefore have to go through FUNCPNEW and cannot be looked up
    // here directly.
    t.push_back({"Nfpnew.DBF",
                 {num("FUNCP", 3), chr("NAME", 60)},
                 {{"100", "Сграда"},
                  {"510", "Жилищна сграда - еднофамилна"},
                  {"600", "Селскостопанска сграда"},
                  {"700", "Сграда за отдих"}}});
    t.push_back(coded("NVPR.DBF", "VPR", 3, {{"1", "собственост"}, {"2", "ползване"}}));
    t.push_back(coded("NOTR.DBF", "OTR", 2, {{"1", "земеделие"}, {"2", "горско стопанство"}}));
    // Spelled out because the text column is called TEXT and has 80 places, which coded cannot
    // express.
    t.push_back({"NRESE.DBF", {num("RESE", 3), chr("TEXT", 80)}, {{"1", "решение на поземлена комисия"}}});
    t.push_back(coded("NOPP.DBF", "NOMER", 3, {{"1", "сервитут"}, {"2", "защитена територия"}}));
    t.push_back(coded("Nreg.DBF", "REG", 3, {{"1", "вписан"}, {"2", "невписан"}}));
    // Has the shape of coded, but the name column is called IME, so the columns are listed here.
    t.push_back({"nprid.dbf", {num("COD", 3), chr("IME", 60)}, {{"1", "покупка"}, {"2", "наследство"}}});
    t.push_back(coded("NZEM.DBF", "NOMER", 3, {{"1", "нива"}, {"2", "ливада"}}));
    t.push_back(coded("ntabk1.dbf", "IZLOG", 3, {{"1", "северно"}, {"2", "южно"}}));
    t.push_back(coded("ntabk2.dbf", "VIS", 3, {{"1", "до 500 м"}, {"2", "над 500 м"}}));
    t.push_back(coded("ntabk3.dbf", "RAZP", 3, {{"1", "до 1 км"}, {"2", "над 1 км"}}));
    t.push_back(coded("ntabk4.dbf", "K4", 3, {{"1", "без напояване"}, {"2", "с напояване"}}));
    // GRAO is text: its ten digits begin with the settlement's EKNM, 65231, and 6523100001 would
    // not fit in a 32-bit integer.
    t.push_back({"ni.dbf",
                 {num("NOMUL", 5), chr("VID", 5), chr("IME", 40), chr("EKNM", 5), chr("GRAO", 10)},
                 {{"1", "ул.", "Търговска", "65231", "6523100001"}}});
    // This table has no code of its own; a row is tied to its settlement only through EKNM.
    t.push_back(
        {"nkvart.dbf", {chr("IME", 40), chr("RAJON", 30), chr("EKNM", 5)}, {{"Център", "", "65231"}}});
    t.push_back(coded("nlegal.dbf", "LEGAL", 1, {{"0", "не е установено"}, {"1", "законна"}}));
    t.push_back({"nnkpr.dbf", {num("NKPR", 3), chr("IME", 60)}, {{"1", "жилищни нужди"}}});
    t.push_back({"nplan.dbf", {num("PLAN", 5), chr("NAME", 60)}, {{"1", "кадастрален план"}}});
    // BULSTAT is text with room for 13 characters, since leading zeros belong to the number and a
    // numeric column would drop them.
    t.push_back({"nfirmi.dbf",
                 {num("FIRMNO", 5), chr("NAME", 100), chr("BULSTAT", 13), chr("PERSON", 60)},
                 {{"1", "Горпроект", "000000001", "инж. Петров"}}});
    t.push_back(coded("ntabgr.dbf", "KOD", 3, {{"1", "първа група"}}));
    // Two numeric columns stand before the name, so a row has three texts and coded does not fit.
    t.push_back(
        {"nserv.dbf", {num("COD", 3), num("VID", 3), chr("NAME", 60)}, {{"1", "1", "право на преминаване"}}});
    t.push_back(coded("nhars.dbf", "VIDS", 3, {{"1", "физическо лице"}, {"2", "юридическо лице"}}));
    t.push_back(coded("ntabkat.dbf", "KOD", 3, {{"1", "първа категория"}}));
    t.push_back(coded("ntabpm.dbf", "KOD", 3, {{"1", "постоянно местожителство"}}));
    // EKNM links the row to the same settlement as in NZEML, and GRAO gives it a second code, also
    // kept as text.
    t.push_back(
        {"ngrao.dbf", {chr("EKNM", 5), chr("NAME", 40), chr("GRAO", 10)}, {{"65231", "Самоков", "22461"}}});
    return t;
}

// Writes one table from scratch; whatever was in a file of that name is lost. Errors leave as
// exceptions for main to report.
void write(const std::filesystem::path &folder, const ttable &t)
{
    std::vector<tdefrec> definition;
    for (const tcol &c : t.columns) {
        // The last two members of a definition change their roles with the type. A number gives
        // its decimals and then its width, so num("DV", 3) becomes 0, 3; text gives its length and
        // then 0, so chr("NAME", 30) becomes 30, 0; a logical column gives 0, 0.
        if (c.type == FieldType::Numeric)
            definition.push_back({c.name, c.type, c.decimals, c.width});
        else
            definition.push_back({c.name, c.type, c.type == FieldType::Character ? c.width : 0, 0});
    }
    const std::filesystem::path path = folder / t.file;
    // A missing file is no error for remove, so the first run into an empty folder works. Other
    // failures, such as a denied deletion, throw.
    std::filesystem::remove(path);
    db::Table::create(path, definition);
    // The file is opened again as a table for adding rows; the object goes out of scope at the end
    // of the function.
    db::Table table(path);
    for (const auto &row : t.rows) {
        // Checked before the record is begun, because the loop below indexes the columns by the
        // position of the cell and a longer row would read past their end. The message names the
        // table, but rows added earlier remain in the file.
        if (row.size() != t.columns.size())
            throw std::runtime_error(std::string(t.file) + ": a row does not match the columns");
        table.append();
        for (size_t i = 0; i < row.size(); ++i) {
            // Conversion comes before the switch, so lengths and comparisons work on the
            // single-byte text that is stored.
            const std::string value = cp1251::fromutf8(row[i]);
            switch (t.columns[i].type) {
            case FieldType::Numeric:
                // An empty or non-numeric text makes stoll throw, so a numeric cell without a
                // value must be written as "0". Trailing letters would be dropped silently.
                table.setinteger(int(i), std::stoll(value));
                break;
            case FieldType::Logical:
                // Only a capital T counts as true; "F" and anything else become false.
                table.setboolean(int(i), value == "T");
                break;
            default:
                table.setstring(int(i), value);
            }
        }
        // Each row is appended, filled and posted before the next one begins.
        table.post();
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Paths are joined by the path class, so the folder argument needs no slash at its end.
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(KV_RESOURCES);
    try {
        // The list returned by tables is a temporary, but the range loop keeps it alive until the
        // last table is written.
        for (const ttable &t : tables())
            write(folder, t);
    } catch (const std::exception &e) {
        // A bad number gives only the text of the standard exception here, while a row of the
        // wrong length also names its table. Either way the exit code is 1.
        std::fprintf(stderr, "makenomtables: %s\n", e.what());
        return 1;
    }
    return 0;
}
