// The property card opened by the map window for a property outline: its pages show the district's owners, rights, buildings, boundary
// points and the forest contours and sub-compartments that intersect the
// property; it moves through the district's properties, widens the rights
// shown on request, and writes nothing while it is open.
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/fimoti.h"
#include "cadastre/register/ui/ftarsene.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "platform/office/office.h"
#include "platform/richtext/rtflayout.h"
#include "shell/ui/saveas.h"
#include "tests/cadastre/register_ui/cardsdistrict.h"
#include "tests/support/onmodal.h"
#include "tests/support/spreadsheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace
{

using namespace cardstest;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

QStringList column(const QTableWidget &grid, int col)
{
    QStringList texts;
    for (int r = 0; r < grid.rowCount(); ++r)
        texts << (grid.item(r, col) ? grid.item(r, col)->text() : QString());
    return texts;
}

QStringList pointrows(const QTableView &view)
{
    QStringList rows;
    const QAbstractItemModel &m = *view.model();
    for (int r = 0; r < m.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m.columnCount(); ++c)
            cells << m.index(r, c).data().toString();
        rows << cells.join(QStringLiteral("|"));
    }
    return rows;
}

class PropertyCard : public CardsDistrict
{
  protected:
    // Runs the step on the property card the map window opens for the object.
    bool oncard(int64_t key, const std::function<void(TfImoti &)> &step)
    {
        bool seen = false;
        kvtest::onmodal<TfImoti>(
            [&](TfImoti &card) {
                step(card);
                card.reject();
            },
            &seen);
        clickon(key);
        return seen;
    }
};

TEST_F(PropertyCard, AClickOnAPropertyShowsItsRegisterDataOnEveryPage)
{
    const auto before = registerbytes();
    EXPECT_TRUE(oncard(p1, [&](TfImoti &card) {
        EXPECT_EQ(forms->data().code(), "12345");
        EXPECT_EQ(card.key(), p1);
        EXPECT_EQ(card.numberedit->text(), u("12.34"));
        EXPECT_TRUE(card.windowTitle().startsWith(u("Имот № 12.34 - "))) << card.windowTitle().toStdString();
        EXPECT_EQ(card.ntpname->text(), u("Нива"));
        EXPECT_EQ(card.vtname->text(), u("Земеделска"));
        EXPECT_EQ(card.vsname->text(), u("Държавна"));
        // Without a stored placement the card opens on its last page.
        EXPECT_EQ(card.PageControl1->currentIndex(), card.PageControl1->count() - 1);

        // Only the rights of the property's own (normal) data type.
        EXPECT_EQ(column(*card.ownersgrid, 0), QStringList{fromwin(egn1)});
        EXPECT_EQ(column(*card.ownersgrid, 1), QStringList{u("Иван Петров")});

        // Other data: the former plan's from the additional data.
        const auto other = [&](const char *field) {
            for (const auto &[name, edit] : card.otherdata)
                if (name == field)
                    return edit->text();
            return u("?");
        };
        EXPECT_EQ(other("OLDNOMKE"), u("123"));
        EXPECT_EQ(other("KW"), u("5"));
        EXPECT_EQ(other("PARCEL"), u("VII"));
        EXPECT_EQ(other("PARTIDA"), u("P-77"));
        EXPECT_EQ(other("wastname"), u("В стари граници"));
        EXPECT_TRUE(card.vavodcheck->isChecked());

        // Categories in Roman numerals, the rest area in decares: the
        // outline's 10,000 m² (written by the map window when it was
        // clicked) less the 1,500 of categories 2 and 3.
        EXPECT_EQ(card.katedit->text(), u("III"));
        EXPECT_EQ(card.kat2edit->text(), u("IV"));
        EXPECT_EQ(card.restarea->text().trimmed(), u("8.500").replace(u'.', QChar(formatsettings.decimalseparator)));
        EXPECT_EQ(card.restrictionsgrid->rowCount(), 1);

        // The buildings of the property's own data type.
        EXPECT_EQ(card.buildingscount->text(), u("Намерени са 2 записа за сгради"));
        EXPECT_EQ(column(*card.buildingsgrid, 0), (QStringList{u("1"), u("2")}));

        // The outline's four corners, the contour closed.
        EXPECT_EQ(card.pointsview->model()->rowCount(), 4) << pointrows(*card.pointsview).join(QStringLiteral("\n")).toStdString();
        EXPECT_FALSE(card.opencontourlabel->isVisibleTo(&card));

        // The forest contour of the cadastre: compartment 5001.
        EXPECT_EQ(column(*card.lesgrid, 0), QStringList{u("5001")});
        // The project's sub-compartment with the names of its codes.
        ASSERT_EQ(card.sepodgrid->rowCount(), 1);
        EXPECT_EQ(card.sepodgrid->item(0, 0)->text(), u("   12"));
        EXPECT_EQ(card.sepodgrid->item(0, 1)->text(), u("а"));
        EXPECT_EQ(card.sepodgrid->item(0, 2)->text(), u("650"));
        EXPECT_EQ(card.sepodgrid->item(0, 3)->text(), u("Насаждение"));
        EXPECT_EQ(card.sepodgrid->item(0, 4)->text(), u("Иглолистни"));
        EXPECT_EQ(card.sepodgrid->item(0, 5)->text(), u("Смърчови"));

        // Read-only; what has nothing to do is disabled.
        EXPECT_TRUE(card.ntpedit->isReadOnly());
        EXPECT_FALSE(card.numberedit->isReadOnly());
        EXPECT_FALSE(card.datatypecombo->isEnabled());
        EXPECT_TRUE(card.wordbutton->isEnabled());
        // The owner's right card opens only when the register installed it.
        EXPECT_EQ(card.showownerbutton->isEnabled(), bool(cadcards::rightcard()));
        EXPECT_EQ(card.datatypecombo->currentText(), u("Нормален имот"));

        if (const char *shot = std::getenv("KV_PROPCARD_SCREENSHOT"); shot && *shot) {
            card.PageControl1->setCurrentIndex(0);
            QApplication::processEvents();
            card.grab().save(QString::fromLocal8Bit(shot), "PNG");
        }
    }));
    EXPECT_TRUE(asker.asked().empty()) << asker.asked()[0].text;
    EXPECT_EQ(registerbytes(), before);
}

TEST_F(PropertyCard, MovesAndTypedNumbersChangeTheProperty)
{
    EXPECT_TRUE(oncard(p1, [&](TfImoti &card) {
        const struct {
            const char *what;
            std::function<void()> act;
            int64_t key;
            const char *box;
        } cases[] = {
            {"next", [&] { card.nextbutton->click(); }, p2, "12.35"},
            {"last", [&] { card.lastbutton->click(); }, p3, "13.1"},
            {"next on the last", [&] { card.nextbutton->click(); }, p3, "13.1"},
            {"first", [&] { card.firstbutton->click(); }, p1, "12.34"},
            {"typed property",
             [&] {
                 card.numberedit->setText(u("12.35"));
                 card.numberleft();
             },
             p2, "12.35"},
            {"typed building restores",
             [&] {
                 card.numberedit->setText(u("12.34.1"));
                 card.numberleft();
             },
             p2, "12.35"},
            {"typed unknown property restores",
             [&] {
                 card.numberedit->setText(u("12.99"));
                 card.numberleft();
             },
             p2, "12.35"},
        };
        for (const auto &c : cases) {
            c.act();
            EXPECT_EQ(card.key(), c.key) << c.what;
            EXPECT_EQ(card.numberedit->text(), u(c.box)) << c.what;
        }
        // 12.35: the areas of the categories fill the property.
        card.numberedit->setText(u("12.35"));
        card.numberleft();
        EXPECT_EQ(card.restarea->text(), QString());
        EXPECT_EQ(card.datatypecombo->currentText(), u("Проектен имот"));
        // No outline for 13.1: the header alone, nothing to show on the map.
        card.lastbutton->click();
        EXPECT_EQ(card.pointsview->model()->rowCount(), 1);
        EXPECT_TRUE(pointrows(*card.pointsview).front().remove(u'|').isEmpty());
        asker.clear();
        card.showonmap();
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text, "Контурът не е намерен в графиката."_w);
    }));
}

TEST_F(PropertyCard, AllOwnersWidenTheRightsAndColourThemByDataType)
{
    EXPECT_TRUE(oncard(p1, [&](TfImoti &card) {
        const QColor black(0, 0, 0), green(0, 128, 0), red(255, 0, 0);
        card.allownerscheck->click();
        EXPECT_TRUE(imotallowners());
        EXPECT_EQ(column(*card.ownersgrid, 0), (QStringList{fromwin(egn1), fromwin(egn2), fromwin(egn3)}));
        const QColor expected[] = {black, green, red};
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(card.ownersgrid->item(r, 1)->foreground().color(), expected[r]) << r;
        card.allownerscheck->click();
        EXPECT_FALSE(imotallowners());
        EXPECT_EQ(column(*card.ownersgrid, 0), QStringList{fromwin(egn1)});
        // A project property lists its project rights, in green.
        card.nextbutton->click();
        EXPECT_EQ(column(*card.ownersgrid, 0), QStringList{fromwin(egn2)});
        EXPECT_EQ(card.ownersgrid->item(0, 0)->foreground().color(), green);
    }));
}

TEST_F(PropertyCard, ABuildingKeyShowsTheFirstPropertyAfterTheMessage)
{
    forms->data().SetDirEknm(dir.string() + "/", "12345");
    TfImoti card(window.get(), forms->data(), std::to_string(b1), cadastre);
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text,
              "Имотът 12.34.1 не е намерен в базата данни. Ще ви бъде показан първият имот от землището."_w);
    card.show();
    EXPECT_EQ(card.key(), p1);
}

TEST_F(PropertyCard, PointsGoToTheClipboardAndToAWorkbook)
{
    const fs::path target = dir / "out" / "points.xls";
    fs::create_directories(target.parent_path());
    tsavefiledialog asked;
    std::vector<fs::path> opened;
    office::setopener([&](const fs::path &p) {
        opened.push_back(p);
        return true;
    });
    std::string clipboard;
    EXPECT_TRUE(oncard(p1, [&](TfImoti &card) {
        card.copypoints();
        clipboard = towin(QApplication::clipboard()->text());
        // Cancelled: nothing written, nothing said.
        setsavefiledialoghook([](QWidget &, tsavefiledialog &) { return false; });
        card.exportpointsexcel();
        setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
            asked = dialog;
            dialog.name = enginepath(target);
            return true;
        });
        card.exportpointsexcel();
        setsavefiledialoghook(nullptr);
    }));
    office::setopener(nullptr);
    EXPECT_TRUE(asker.asked().empty()) << asker.asked()[0].text;

    // Four corners, four tab-separated cells each, CR LF after every line.
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = clipboard.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(clipboard.substr(at, next - at));
    ASSERT_EQ(lines.size(), 4u) << clipboard;
    EXPECT_TRUE(clipboard.ends_with("\r\n"));
    for (const std::string &line : lines)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 3) << line;

    EXPECT_EQ(asked.name, "12345.12.34coor");
    EXPECT_EQ(asked.folder, enginepath(dir));
    ASSERT_EQ(opened, std::vector<fs::path>{target});
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    const auto got = kvtest::xlrdfacts(kvtest::xlrddump(target, dir));
    // The heading row and a row for each of the four points.
    std::set<int> rows;
    for (const std::string &cell : got.at("cell"))
        rows.insert(std::stoi(cell.substr(0, cell.find(' '))));
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(got.at("cell").front(), "0 0 1 '№ по ред'");
}

// The points as a document for the word processor (the button and the menu
// item) and as a text file of columns 1 to 4 under the title.
TEST_F(PropertyCard, PointsGoToTheWordProcessorAndToATextFile)
{
    const fs::path target = dir / "out" / "points.txt";
    fs::create_directories(target.parent_path());
    tsavefiledialog asked;
    std::vector<fs::path> opened;
    office::setopener([&](const fs::path &p) {
        opened.push_back(p);
        return true;
    });
    QStringList shown;
    EXPECT_TRUE(oncard(p1, [&](TfImoti &card) {
        shown = pointrows(*card.pointsview);
        QTest::mouseClick(card.wordbutton, Qt::LeftButton);
        card.wordaction->trigger();
        setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
            asked = dialog;
            dialog.name = enginepath(target);
            return true;
        });
        card.txtaction->trigger();
        setsavefiledialoghook(nullptr);
    }));
    office::setopener(nullptr);
    EXPECT_TRUE(asker.asked().empty()) << asker.asked()[0].text;
    const std::string title = std::string("Координати на точки за имот номер "_w) + "12.34";

    // Two documents, each the title over the headings and the four points.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_NE(opened[0], opened[1]);
    for (const fs::path &doc : opened) {
        richtext::RtfLayout layout;
        std::string error;
        ASSERT_TRUE(layout.read(kvtest::readbytes(doc), error)) << error;
        const std::string text = layout.text();
        EXPECT_EQ(text.substr(0, title.size() + 1), title + "\n") << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 5 * 5) << text;
    }

    // The text file: the title, then a line per point of its number, X, Y
    // and the empty fourth column, each after a blank.
    EXPECT_EQ(asked.name, "12.34_coo.txt");
    EXPECT_EQ(asked.folder, enginepath(dir));
    const std::string written = kvtest::readbytes(target);
    std::vector<std::string> lines;
    for (size_t at = 0, next; (next = written.find("\r\n", at)) != std::string::npos; at = next + 2)
        lines.push_back(written.substr(at, next - at));
    ASSERT_EQ(lines.size(), 5u) << written;
    EXPECT_EQ(lines[0], title);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ' ') >= 4, true) << lines[i];
        EXPECT_TRUE(lines[i].ends_with(" ")) << lines[i];
        EXPECT_NE(lines[i].find(towin(shown[int(i - 1)].section(QLatin1Char('|'), 2, 2).trimmed())),
                  std::string::npos)
            << lines[i];
    }
}

// The project's sub-compartments that intersect the property go to a workbook
// of their own, named and titled for the property; the visible columns only.
TEST_F(PropertyCard, TheIntersectingSubCompartmentsGoToAWorkbook)
{
    const fs::path target = dir / "out" / "po.xls";
    fs::create_directories(target.parent_path());
    tsavefiledialog asked;
    std::vector<fs::path> opened;
    office::setopener([&](const fs::path &p) {
        opened.push_back(p);
        return true;
    });
    EXPECT_TRUE(oncard(p1, [&](TfImoti &card) {
        ASSERT_TRUE(card.sepodexcelaction->isEnabled());
        setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
            asked = dialog;
            dialog.name = enginepath(target);
            return true;
        });
        card.sepodexcelaction->trigger();
        setsavefiledialoghook(nullptr);
    }));
    office::setopener(nullptr);
    EXPECT_TRUE(asker.asked().empty()) << asker.asked()[0].text;
    EXPECT_EQ(asked.name, "po_list.xls");
    ASSERT_EQ(opened, std::vector<fs::path>{target});
    if (!kvtest::havexlrd())
        GTEST_SKIP() << "/usr/bin/python3 without xlrd (Debian's python3-xlrd)";
    const auto got = kvtest::xlrdfacts(kvtest::xlrddump(target, dir));
    std::set<std::string> cells(got.at("cell").begin(), got.at("cell").end());
    for (const char *cell : {"0 0 1 'Отдел'", "0 2 1 'Сечение кв.м.'", "0 5 1 'Вид гори'", "1 1 1 'а'",
                             "1 2 2 650.0", "1 3 1 'Насаждение'", "1 5 1 'Смърчови'"})
        EXPECT_EQ(cells.count(cell), 1u) << cell << "\n" << testing::PrintToString(cells);
    for (const std::string &cell : cells)
        EXPECT_LT(std::stoi(cell.substr(cell.find(' ') + 1)), 6) << "a hidden column written: " << cell;
}

TEST_F(PropertyCard, TheNumberSearchSwitchesTheCardToTheChosenProperty)
{
    EXPECT_TRUE(oncard(p1, [&](TfImoti &card) {
        kvtest::onmodal<TfTarsene>([&](TfTarsene &search) {
            // From 12.34: region 12 set, the property text empty, the
            // properties of region 12 listed.
            EXPECT_EQ(search.regioncombo->currentText(), u("12"));
            EXPECT_EQ(search.propertycombo->currentText(), QString());
            EXPECT_EQ(search.propertycombo->count(), 2);
            EXPECT_EQ(search.listed(), (std::vector<int64_t>{p1, p2}));
            search.grid->setCurrentCell(1, 0);
            search.rowclicked(1);
            search.confirm();
        });
        card.findnumber();
        EXPECT_EQ(card.key(), p2);
        EXPECT_EQ(card.numberedit->text(), u("12.35"));
    }));
}

} // namespace
