// The site-type details: caption, sub-region and the six recommendations of
// a site type in a sub-region, with and without the names and the reference
// row, and the dialog itself driven offscreen: every field only shows, and
// opening it writes nothing.
#include "forest/ui/mesto.h"
#include "foundation/cp1251.h"
#include "foundation/ui/params.h"
#include "platform/ini/inifile.h"
#include "tests/forest_ui/nomfolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <tuple>

using namespace foresttest;

namespace
{

std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

class SiteType : public nomfoldertest
{
  protected:
    void SetUp() override
    {
        nomfoldertest::SetUp();
        table("NMESTO.dbf", {numeric("MESTORASTE", 3), text("NAME", 30), text("SNAME", 8)},
              {{"1", w("Сухо бедно"), w("А0")}, {"11", w("Свежо средно богато"), w("В2")}});
        table("NOBLAST.DBF", {numeric("OBLAST", 3), text("NAME", 60)},
              {{"1", w("Долна равнинно-хълмиста")}, {"2", w("Горна хълмисто-предпланинска")}});
        table("nmestoobl.dbf",
              {numeric("MESTORASTE", 3), numeric("OBL", 2), text("DV", 30), text("DV1", 200),
               text("BOVL", 10), text("TYPME", 30), text("NAKLON", 30), text("IZL", 30), text("POCHVA", 30)},
              {{"11", "1", w("бк,гн,чб"), w("бк"), w("В2,3"), w("свежо"), w("наклонено"), w("С"),
                w("кафява горска")},
               {"77", "2", w("бб"), w("бб,чб"), "", w("сухо"), w("равно"), w("Ю"), w("канелена")}});
    }
};

auto fields(const tmestoview &v)
{
    return std::tie(v.caption, v.oblast, v.pochva, v.izl, v.naklon, v.typme, v.dv, v.dv1);
}

TEST_F(SiteType, TextsWithAndWithoutNamesAndReferenceRow)
{
    struct tcase {
        int32_t region, site;
        tmestoview expected; // UTF-8 here
    };
    const tcase cases[] = {
        {1,
         11,
         {"Месторастене 11 Свежо средно богато", "1 Долна равнинно-хълмиста", "кафява горска", "С",
          "наклонено", "свежо", "бк,гн,чб", "бк"}},
        // No reference row for the pair: the names alone.
        {2,
         11,
         {"Месторастене 11 Свежо средно богато", "2 Горна хълмисто-предпланинска", "", "", "", "", "", ""}},
        // A site type without a name, with its reference row.
        {2,
         77,
         {"Месторастене 77 ", "2 Горна хълмисто-предпланинска", "канелена", "Ю", "равно", "сухо", "бб",
          "бб,чб"}},
        // Neither names nor row; 131 has a default the dialog does not show.
        {9, 131, {"Месторастене 131 ", "9 ", "", "", "", "", "", ""}},
        {0, 0, {"Месторастене 0 ", "0 ", "", "", "", "", "", ""}},
    };
    opennomenclature();
    for (const tcase &k : cases) {
        tmestoview expected;
        const tmestoview &e = k.expected;
        expected = {w(e.caption.c_str()), w(e.oblast.c_str()), w(e.pochva.c_str()), w(e.izl.c_str()),
                    w(e.naklon.c_str()),  w(e.typme.c_str()),  w(e.dv.c_str()),     w(e.dv1.c_str())};
        const tmestoview v = mestotexts(k.region, k.site);
        EXPECT_EQ(fields(v), fields(expected)) << k.region << "/" << k.site;
    }
    // Without the nomenclature module the names are empty, the rest stays.
    freedmnom();
    const tmestoview v = mestotexts(1, 11);
    EXPECT_EQ(v.caption, w("Месторастене 11 "));
    EXPECT_EQ(v.oblast, "1 ");
    EXPECT_EQ(v.pochva, w("кафява горска"));
}

TEST_F(SiteType, DialogShowsOnlyAndWritesNothing)
{
    opennomenclature();
    const auto before = files();
    // The settings file read at start reaches the section before any dialog is made.
    ini::IniFile settings;
    for (const auto &[key, value] : {std::pair{"left", 20}, {"top", 30}, {"width", 520}, {"height", 400}})
        settings.writeinteger("fmesto", key, value);
    loadparams(settings);
    for (const char *button : {"OKBtn", "CancelBtn"}) {
        SCOPED_TRACE(button);
        QTimer::singleShot(0, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("Месторастене 11 Свежо средно богато"));
            EXPECT_EQ(dialog->size(), QSize(520, 400));
            const std::pair<const char *, const char *> edits[] = {
                {"Edit1", "1 Долна равнинно-хълмиста"},
                {"Edit2", "кафява горска"},
                {"Edit3", "С"},
                {"Edit4", "наклонено"},
                {"Edit5", "свежо"},
            };
            for (const auto &[name, value] : edits) {
                auto *edit = dialog->findChild<QLineEdit *>(name);
                ASSERT_NE(edit, nullptr) << name;
                EXPECT_EQ(edit->text(), QString::fromUtf8(value)) << name;
                // The type of the site is stored nowhere either.
                EXPECT_TRUE(edit->isReadOnly()) << name;
                // A field that only shows does not look like one to type in.
                EXPECT_NE(edit->palette().color(QPalette::Base), QColor(Qt::white)) << name;
            }
            const std::pair<const char *, const char *> memos[] = {{"Memo1", "бк,гн,чб"}, {"Memo2", "бк"}};
            for (const auto &[name, value] : memos) {
                auto *memo = dialog->findChild<QPlainTextEdit *>(name);
                ASSERT_NE(memo, nullptr) << name;
                EXPECT_EQ(memo->toPlainText(), QString::fromUtf8(value)) << name;
                EXPECT_TRUE(memo->isReadOnly()) << name;
            }
            auto *ok = dialog->findChild<QPushButton *>("OKBtn");
            ASSERT_NE(ok, nullptr);
            EXPECT_TRUE(ok->isDefault());
            if (std::string(button) == "OKBtn")
                if (const char *dir = std::getenv("KV_SHOTS"))
                    dialog->grab().save(QString::fromLocal8Bit(dir) + "/mesto.png");
            QTest::mouseClick(dialog->findChild<QPushButton *>(button), Qt::LeftButton);
        });
        showsitetype(nullptr, 1, 11);
        EXPECT_GT(Tfmesto::placement().width(), 0);
    }
    EXPECT_EQ(files(), before);
}

} // namespace
