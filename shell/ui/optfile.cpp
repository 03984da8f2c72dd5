/*
 * Builds the options dialog's pages for sketch layouts and for the open map file, and carries
 * values between their widgets and two page models. The owner calls pages first, then fill to show
 * the models' values, validate to find the first bad entry and apply to hand the entries over.
 * Layout choices, renames and deletions change the sketch's working copy at once, while margins,
 * the coordinate system and the area are read from the widgets only by validate and apply. The
 * scale is shared through the context. The second page and its model exist only when the context
 * has a map.
 */
#include "shell/ui/optfile.h"

#include "exports/kml.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "shell/ui/openfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>
#include <system_error>

namespace
{

tdesktopopener &opener()
{
    static tdesktopopener hook;
    return hook;
}

// An installed opener replaces the desktop altogether, and its result is returned as it is. It
// gets the engine path, while the desktop gets a URL made from the native one.
bool opendesktop(const std::string &file)
{
    if (opener())
        return opener()(file);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(nativepath(file).string())));
}

// The program folder's layout copied to the name, aside first, so that a
// failed copy leaves no half file. The system's words on failure.
bool copylayout(const std::string &file, std::string &error)
{
    namespace fs = std::filesystem;
    const fs::path source = findpath(programfolder() / "maket1.rtf");
    const fs::path target = nativepath(file);
    // The copy goes beside the target, "plan.rtf" by way of "plan.rtf.tmp~". Being in the same
    // folder, it can take the final name by a plain rename.
    fs::path temporary = target;
    temporary += ".tmp~";
    std::error_code ec;
    // The rename is tried only after a complete copy. Either step leaves its failure in ec, so the
    // one test below covers both.
    if (fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec))
        fs::rename(temporary, target, ec);
    if (!ec)
        return true;
    // Removing the leftover has an error code of its own, because ec still holds the reason that
    // goes into the message.
    std::error_code ignored;
    fs::remove(temporary, ignored);
    error = std::string("Файлът "_w) + enginepath(source) + std::string(" не може да бъде копиран в "_w) +
            file + ": " + ec.message();
    return false;
}

// Runs the action when the page is shown.
class tshowwatch : public QObject
{
  public:
    // The watch is a child of the page and is deleted with it, so nobody has to keep the pointer.
    // The action must not use anything that dies before the page.
    tshowwatch(QWidget *page, std::function<void()> action) : QObject(page), action_(std::move(action))
    {
        page->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            action_();
        // The event is only observed. Returning true would keep it from reaching the page.
        return false;
    }

  private:
    std::function<void()> action_;
};

// The field takes any text while typing. Whether it is a number is decided later, when validate
// checks it.
QLineEdit *numberedit(QWidget *parent, const char *name, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setAlignment(Qt::AlignRight);
    edit->setMaximumWidth(width);
    return edit;
}

QLabel *label(QWidget *parent, std::string_view text, QWidget *buddy = nullptr)
{
    auto *l = new QLabel(fromwin(text), parent);
    // The buddy gets the focus when the shortcut marked by "&" in the label is pressed, as for the
    // scale.
    if (buddy)
        l->setBuddy(buddy);
    return l;
}

QString shown(const std::string &text)
{
    return fromwin(text);
}

} // namespace

void setdesktopopener(tdesktopopener hook)
{
    opener() = std::move(hook);
}

toptionfilepages::toptionfilepages(toptionscontext &context) : context_(context)
{
    // The model of the file page needs a map. Afterwards file_ being set also tells that
    // context_.map is not null, and the other methods rely on that.
    if (context_.map)
        file_ = std::make_unique<tmapfilepage>(*context_.map);
}

toptionfilepages::~toptionfilepages() = default;

std::vector<std::pair<QString, QWidget *>> toptionfilepages::pages(QWidget *parent)
{
    owner_ = parent;
    std::vector<std::pair<QString, QWidget *>> list{{fromwin("Схема"_w), sketchpage(parent)}};
    // The page of the cadastral files' systems comes with the cadastral files.
    if (file_)
        list.emplace_back(fromwin("Файл"_w), filepage(parent));
    return list;
}

QWidget *toptionfilepages::sketchpage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName("TabSheet5");

    layouts_ = new QComboBox(page);
    layouts_->setObjectName("layouts");
    layoutname_ = new QLineEdit(page);
    layoutname_->setObjectName("layoutname");
    // "=" parts the name from the file in the settings.
    layoutname_->setValidator(new QRegularExpressionValidator(QRegularExpression("[^=]*"), layoutname_));
    // The list and the name field share one place in the grid. Renaming turns the stack to the
    // field and renamed turns it back, so the current widget also tells whether a rename is going
    // on.
    layoutstack_ = new QStackedWidget(page);
    layoutstack_->addWidget(layouts_);
    layoutstack_->addWidget(layoutname_);
    layoutstack_->setMinimumWidth(260);
    // The height is fixed to that of the list, so the rows do not move when the stack switches.
    layoutstack_->setFixedHeight(layouts_->sizeHint().height());

    newlayout_ = new QPushButton(fromwin("Нова скица"_w), page);
    newlayout_->setObjectName("newlayout");
    renamelayout_ = new QPushButton(fromwin("Редакция"_w), page);
    renamelayout_->setObjectName("renamelayout");
    renamelayout_->setCheckable(true);
    deletelayout_ = new QPushButton(fromwin("Изтриване"_w), page);
    deletelayout_->setObjectName("deletelayout");

    layoutfile_ = new QLineEdit(page);
    layoutfile_->setObjectName("layoutfile");
    layoutfile_->setMinimumWidth(360);
    auto *pick = new QPushButton(fromwin("Избор на макет"_w), page);
    pick->setObjectName("chooselayout");
    auto *edit = new QPushButton(fromwin("Редакция"_w), page);
    edit->setObjectName("editlayout");

    auto *layoutgrid = new QGridLayout;
    layoutgrid->addWidget(label(page, "скица:"_w, layouts_), 0, 0);
    layoutgrid->addWidget(layoutstack_, 0, 1);
    auto *listbuttons = new QHBoxLayout;
    listbuttons->addWidget(newlayout_);
    listbuttons->addWidget(renamelayout_);
    listbuttons->addWidget(deletelayout_);
    listbuttons->addStretch();
    layoutgrid->addLayout(listbuttons, 0, 2);
    layoutgrid->addWidget(label(page, "Макетен файл:"_w, layoutfile_), 1, 0);
    layoutgrid->addWidget(layoutfile_, 1, 1);
    auto *filebuttons = new QHBoxLayout;
    filebuttons->addWidget(pick);
    filebuttons->addWidget(edit);
    filebuttons->addStretch();
    layoutgrid->addLayout(filebuttons, 1, 2);

    auto *marginbox = new QGroupBox(page);
    auto *margingrid = new QGridLayout(marginbox);
    // The order matters: the position in this table is the margin number used by shownmargin,
    // validate and apply of the sketch model. Entries must not be moved without it.
    const std::array<std::pair<const char *, std::string_view>, tsketchpage::margincount> names{{
        {"Lmargin", "Ляво поле"_w},
        {"Rmargin", "Дясно поле"_w},
        {"Tmargin", "Горно поле"_w},
        {"Bmargin", "Долно поле"_w},
    }};
    for (int i = 0; i < tsketchpage::margincount; ++i) {
        QLineEdit *e = numberedit(marginbox, names[size_t(i)].first, 70);
        margins_[size_t(i)] = e;
        // Two margins stand in a row, each taking three cells for label, field and unit. For i = 3
        // the row is 1 and the cells are 3, 4 and 5.
        margingrid->addWidget(label(marginbox, names[size_t(i)].second, e), i / 2, (i % 2) * 3);
        margingrid->addWidget(e, i / 2, (i % 2) * 3 + 1);
        margingrid->addWidget(label(marginbox, "см"_w), i / 2, (i % 2) * 3 + 2);
    }
    // The empty column after the last unit takes the spare width, so the fields stay together on
    // the left.
    margingrid->setColumnStretch(6, 1);

    razshirenie_ = new QCheckBox(fromwin("разширение"_w), page);
    razshirenie_->setObjectName("razshirenie");
    scale_ = numberedit(page, "scale", 100);
    auto *scalerow = new QHBoxLayout;
    scalerow->addWidget(label(page, "&Мащаб:"_w, scale_));
    scalerow->addWidget(scale_);
    scalerow->addStretch();

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(layoutgrid);
    layout->addWidget(marginbox);
    layout->addWidget(razshirenie_);
    layout->addLayout(scalerow);
    layout->addStretch();

    QObject::connect(layouts_, &QComboBox::activated, page, [this](int index) { chooselayout(index); });
    // The textEdited signal comes only from typing, so the setText in showlayoutfile does not
    // write the path back into the layout.
    QObject::connect(layoutfile_, &QLineEdit::textEdited, page,
                     [this](const QString &text) { sketch_.work().setlayoutfile(towin(text)); });
    QObject::connect(newlayout_, &QPushButton::clicked, page, [this] {
        ::newlayout(sketch_.work());
        filllayouts();
    });
    // The toggled signal also comes when the button is released, by the user or by renamed. The
    // slot therefore gets the state and acts only on a press.
    QObject::connect(renamelayout_, &QPushButton::toggled, page, [this](bool on) { renamelayout(on); });
    // Sent on Enter and when the field loses the focus, so leaving the field finishes the rename
    // as well.
    QObject::connect(layoutname_, &QLineEdit::editingFinished, page, [this] { renamed(); });
    QObject::connect(deletelayout_, &QPushButton::clicked, page, [this] { deletelayout(); });
    QObject::connect(pick, &QPushButton::clicked, page, [this] { picklayoutfile(); });
    QObject::connect(edit, &QPushButton::clicked, page, [this] { editlayoutfile(); });
    QObject::connect(scale_, &QLineEdit::editingFinished, page, [this] { scaleedited(); });
    // The scale lives in the context and not on this page. It is read again at each showing, so a
    // value changed there in the meantime is displayed.
    new tshowwatch(page, [this] { showscale(); });
    return page;
}

QWidget *toptionfilepages::filepage(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName("TabSheet8");
    // Makes a display field that belongs to the page. A width of 0 means no limit.
    auto readonly = [page](const char *name, int width = 0) {
        auto *e = new QLineEdit(page);
        e->setObjectName(QString::fromLatin1(name));
        e->setReadOnly(true);
        if (width > 0)
            e->setMaximumWidth(width);
        return e;
    };
    filename_ = readonly("filename");
    // Every contour of the map file into a temporary KML document, opened.
    auto *kml = new QPushButton(QStringLiteral("KML"), page);
    kml->setObjectName("openmapkml");
    kml->setEnabled(context_.map != nullptr);
    QObject::connect(kml, &QPushButton::clicked, page, [this] {
        if (!context_.map)
            return;
        try {
            // The object lives only in the try block, so it is already destroyed when the handler
            // shows its message.
            const thourglass busy;
            exports::openmapkml(*context_.map, std::string(), false);
        } catch (const std::exception &e) {
            showmsg(e.what());
        }
    });
    auto *top = new QHBoxLayout;
    top->addWidget(label(page, "Файл: "_w, filename_));
    top->addWidget(filename_, 1);
    top->addWidget(kml);

    // The order must match the texts listed in fill, which pairs the two by index. The widths and
    // the button below go by position too: 2, 3 and 4 are the narrow fields, and 5 is the one with
    // a button beside it.
    const std::array<std::pair<const char *, std::string_view>, 7> fields{{
        {"firma", "Фирма"_w},
        {"programa", "Програма"_w},
        {"version", "Версия"_w},
        {"year", "Година"_w},
        {"gscode", "код на ДГС"_w},
        {"gsname", "Име на ДГС"_w},
        {"rdgname", "РДГ име"_w},
    }};
    auto *grid = new QGridLayout;
    int row = 0;
    for (size_t i = 0; i < fields.size(); ++i, ++row) {
        header_[i] = readonly(fields[i].first, i == 2 || i == 3 || i == 4 ? 120 : 0);
        grid->addWidget(label(page, fields[i].second, header_[i]), row, 0);
        grid->addWidget(header_[i], row, 1);
        if (i == 5) {
            // Choosing another enterprise would have nothing to act on.
            auto *choose = new QPushButton(QStringLiteral("..."), page);
            choose->setObjectName("choosegs");
            choose->setMaximumWidth(30);
            choose->setEnabled(false);
            grid->addWidget(choose, row, 2);
        }
    }
    system_ = new QComboBox(page);
    system_->setObjectName("csystem");
    // The combo index is one more than the map's csystem, as apply computes it: item 0 stands for
    // -1 and item 1 for 0. The order of the items must keep to that.
    for (const std::string &item : systemitems())
        system_->addItem(fromwin(item));
    grid->addWidget(label(page, "Координатна система"_w, system_), row, 0);
    // The seven fields end with row at 7, so the system stands in row 7, the two reference fields
    // in rows 8 and 9 and the area in row 10.
    grid->addWidget(system_, row++, 1);
    east_ = readonly("refeast", 160);
    east_->setAlignment(Qt::AlignRight);
    grid->addWidget(label(page, "Реф. точка Изток"_w, east_), row, 0);
    grid->addWidget(east_, row++, 1);
    north_ = readonly("refnorth", 160);
    north_->setAlignment(Qt::AlignRight);
    grid->addWidget(label(page, "Реф. точка Север"_w, north_), row, 0);
    grid->addWidget(north_, row++, 1);
    area_ = numberedit(page, "area", 120);
    grid->addWidget(label(page, "Обща площ в ха"_w, area_), row, 0);
    grid->addWidget(area_, row++, 1);
    grid->setColumnStretch(1, 1);

    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addLayout(grid);
    layout->addStretch();
    return page;
}

// Needs the widgets, so a page that was not built is skipped and its part does nothing. The
// working copy is filled before the widgets because they read from it.
void toptionfilepages::fill()
{
    sketch_.fill();
    if (layouts_) {
        filllayouts();
        for (int i = 0; i < tsketchpage::margincount; ++i)
            margins_[size_t(i)]->setText(shown(sketch_.shownmargin(i)));
        razshirenie_->setChecked(sketch_.work().razshirenie);
        showscale();
    }
    if (file_ && filename_) {
        file_->fill();
        const tmapfileview &v = file_->view();
        filename_->setText(shown(v.filename));
        const std::array<const std::string *, 7> texts{&v.firma,  &v.programa, &v.version, &v.year,
                                                       &v.gscode, &v.gsname,   &v.rdgname};
        for (size_t i = 0; i < texts.size(); ++i)
            header_[i]->setText(shown(*texts[i]));
        system_->setCurrentIndex(v.systemitem);
        east_->setText(shown(v.east));
        north_->setText(shown(v.north));
        area_->setText(shown(v.area));
    }
}

// Rebuilds the list from the working copy after each change to it. The entries hold name and file
// together, and only the name is listed.
void toptionfilepages::filllayouts()
{
    const tsketchparams &p = sketch_.work();
    layouts_->clear();
    for (const std::string &entry : p.layouts)
        layouts_->addItem(fromwin(layoutname(entry)));
    // A choice outside the list selects nothing: with three layouts, 0 to 2 are taken and 3 gives
    // -1.
    layouts_->setCurrentIndex(p.chosen >= 0 && p.chosen < p.count() ? p.chosen : -1);
    // Setting the index from code does not send activated, so the file name and the buttons must
    // be brought up to date here.
    showlayoutfile();
}

// Follows the chosen layout: its file is shown, and the rename and delete buttons are enabled only
// where the layout permits it.
void toptionfilepages::showlayoutfile()
{
    layoutfile_->setText(fromwin(sketch_.work().layoutfile()));
    renamelayout_->setEnabled(canrenamelayout(sketch_.work()));
    deletelayout_->setEnabled(candeletelayout(sketch_.work()));
}

void toptionfilepages::chooselayout(int index)
{
    // The choice is stored before the display is refreshed, because showlayoutfile reads the
    // chosen entry from the working copy.
    sketch_.work().chosen = index;
    showlayoutfile();
}

// Only starts the rename: the present name is put into the field and selected, so typing replaces
// it. The new name is taken over in renamed.
void toptionfilepages::renamelayout(bool pressed)
{
    if (!pressed)
        return;
    layoutname_->setText(fromwin(sketch_.work().layoutname()));
    layoutstack_->setCurrentWidget(layoutname_);
    layoutname_->setFocus();
    layoutname_->selectAll();
}

void toptionfilepages::renamed()
{
    // Without a rename under way there is nothing to take over. This matters because the call
    // comes from editingFinished, which may be sent more than once for one edit, and from apply
    // each time.
    if (layoutstack_->currentWidget() != layoutname_)
        return;
    ::renamelayout(sketch_.work(), towin(layoutname_->text()));
    layoutstack_->setCurrentWidget(layouts_);
    // The list is filled again so that the new name appears in it.
    filllayouts();
    // Releasing the button calls renamelayout with false, which returns at once, so no new rename
    // starts.
    renamelayout_->setChecked(false);
    layouts_->setFocus();
}

void toptionfilepages::deletelayout()
{
    tsketchparams &p = sketch_.work();
    // The question is asked only for a layout that can be deleted, and any answer but yes leaves
    // the list alone.
    if (!candeletelayout(p) ||
        showmsgdlg(std::string(" Сигурни ли сте, че искате да изтриете макет "_w) + p.layoutname() + "?",
                   mtConfirmation, mbYesNo, 0) != mrYes)
        return;
    ::deletelayout(p);
    filllayouts();
}

void toptionfilepages::picklayoutfile()
{
    tfiledialog request;
    request.filter = dialogfilter("*.rtf|*.rtf");
    std::string folder, name, extension;
    // The dialog starts in the folder of the file now shown. With no folder in the text the
    // request's folder is empty, and the real dialog then keeps its own starting place.
    splitpathname(towin(layoutfile_->text()), folder, name, extension);
    request.folder = folder;
    const std::vector<std::string> chosen = choosefiles(*layoutfile_->window(), request);
    if (chosen.empty())
        return;
    // The file goes into the chosen layout first, and the field is then filled from there, so both
    // show the same path.
    sketch_.work().setlayoutfile(chosen.front());
    showlayoutfile();
}

void toptionfilepages::editlayoutfile()
{
    const std::string file = sketch_.work().layoutfile();
    if (file.empty())
        return;
    std::error_code ec;
    std::string error;
    // A layout file that does not exist yet is first made from the program's own. The copy is
    // tried only when the file is missing, so an existing layout is not overwritten. If the copy
    // fails there is nothing to open and the method ends with the message.
    if (!std::filesystem::exists(findfile(file), ec) && !copylayout(file, error)) {
        showmsg(error);
        return;
    }
    if (!opendesktop(enginepath(findfile(file))))
        showmsg(std::string("Файлът "_w) + file + std::string(" не може да бъде отворен."_w));
}

void toptionfilepages::showscale()
{
    // The text is remembered as shown. Later it is compared with the field to tell an edit by the
    // user from the value the page put there itself.
    shownscale_ = scaletext(context_.scale);
    scale_->setText(shown(shownscale_));
}

void toptionfilepages::scaleedited()
{
    const std::string text = towin(scale_->text());
    float v = 0;
    // Unchanged text is not parsed, so a scale that its text gives only roughly is not replaced by
    // the rounded figure. Text that typedscale rejects is passed over silently here and reported
    // by validate.
    if (text == shownscale_ || !typedscale(text, v).empty() || v == context_.scale)
        return;
    // The dialog's scale: the pages and the caption show it, OK makes it the map scale.
    context_.scale = v;
    // The accepted text becomes the new reference, so validate and the next call treat it as
    // unchanged.
    shownscale_ = text;
    if (context_.captionchanged)
        context_.captionchanged();
}

// Stops at the first bad entry, in the order margins, scale, area. The result is the message and
// field is the widget it concerns. An empty result with a null field means that the entries can be
// applied.
QString toptionfilepages::validate(QWidget *&field)
{
    if (layouts_) {
        std::array<std::string, tsketchpage::margincount> texts;
        for (int i = 0; i < tsketchpage::margincount; ++i)
            texts[size_t(i)] = towin(margins_[size_t(i)]->text());
        std::string message;
        // The model gives the number of the bad margin, which is also the index of its widget, or
        // a negative number when the margins are in order.
        if (const int bad = sketch_.validate(texts, message); bad >= 0) {
            field = margins_[size_t(bad)];
            return fromwin(message);
        }
        const std::string scale = towin(scale_->text());
        float v = 0;
        // Only a scale the user has changed is checked, since the text the page wrote itself need
        // not pass as typed input.
        if (scale != shownscale_)
            if (const std::string m = typedscale(scale, v); !m.empty()) {
                field = scale_;
                return fromwin(m);
            }
    }
    if (file_ && area_)
        if (const std::string m = file_->validate(towin(area_->text())); !m.empty()) {
            field = area_;
            return fromwin(m);
        }
    field = nullptr;
    return {};
}

// The texts are handed over without a check here, so validate has to come first.
void toptionfilepages::apply()
{
    if (layouts_) {
        // A rename still open in the name field is finished before the sketch is applied, or the
        // typed name would be lost.
        renamed();
        std::array<std::string, tsketchpage::margincount> texts;
        for (int i = 0; i < tsketchpage::margincount; ++i)
            texts[size_t(i)] = towin(margins_[size_t(i)]->text());
        sketch_.apply(texts, razshirenie_->isChecked());
        // Takes over a scale whose field has not yet reported the end of editing.
        scaleedited();
    }
    if (file_ && area_) {
        // The list is one ahead of the map's number, so a csystem of 2 matches item 3. The wait
        // cursor is set when the two differ or the model already reports a change.
        const bool saving = system_->currentIndex() - 1 != context_.map->csystem || file_->systemchanged();
        if (saving)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        file_->apply(system_->currentIndex(), towin(area_->text()));
        if (saving)
            QApplication::restoreOverrideCursor();
    }
}

bool toptionfilepages::systemchanged() const
{
    // Without a map there is no file model, and the answer is false.
    return file_ && file_->systemchanged();
}
