// The options dialog's frame: its groups' pages placed by caption, filled at
// show, checked whole and applied on OK; "Load Ini" and "Save Ini" as file
// commands that act at once; the main window's command around it.
#include "shell/ui/options.h"

#include "foundation/overwrite.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/file/afileformat.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/registration.h"
#include "shell/settings.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/optthemes.h"
#include "shell/ui/saveas.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace
{

constexpr const char *placementsection = "foptions";

// Searches the list at each call and makes the object only when none has this section, so repeated
// calls share one placement. The cast skips list entries of other types.
tpageformparams &placement()
{
    tcollection &list = paramslist();
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto *p = dynamic_cast<tpageformparams *>(list.at<tbaseobj>(i));
            p && p->section() == placementsection)
            return *p;
    return *new tpageformparams(placementsection); // the list owns it
}

// "%.0n": no decimals, thousands grouped.
std::string groupedscale(float scale)
{
    // Counts digits from the right: 1234567 has 7 characters, so spaces go before positions 1 and
    // 4, giving "1 234 567". The test for a minus keeps "-123456" from becoming "- 123 456"; it
    // gives "-123 456".
    const std::string digits = trimblanks(doubletostr(scale, 0, 0));
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-')
            out += ' ';
        out += digits[i];
    }
    return out;
}

// The settings files are chosen where the program reads its own.
std::string settingsfolder()
{
    return enginepath(settingsreadpath().parent_path()) + "/";
}

// The tables as the nomenclature file keeps them, without its first line,
// which names the scale.
std::string nomtablestext()
{
    const std::string text = nomfiletext();
    // Dropping the first line means a new scale alone does not count as changed tables. A text
    // without a line break is returned whole.
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(end + 1);
}

// The tables written to the nomenclature file only when they changed since
// the dialog opened: the program folder's file may be shared and read-only.
void writenomifchanged(const std::string &before)
{
    // Read after the dialog has closed, so tables taken on OK go to the file chosen there and not
    // to the one in use at opening.
    const std::string path = nomtables().nompath;
    if (path.empty() || nomtablestext() == before)
        return;
    // This runs from a destructor, and an exception leaving a destructor would end the program, so
    // a tgeneralerror is turned into a message here.
    try {
        writenomfile(path);
    } catch (const tgeneralerror &e) {
        showmsg(e.what());
    }
}

} // namespace

void registeroptions()
{
    placement();
}

TOptionPagesDlg::TOptionPagesDlg(QWidget *owner, tafile *map, const std::vector<toptionfactory> &groups,
                                 tsettingshost *host)
    : QDialog(owner), host_(host)
{
    setObjectName("OptionPagesDlg");
    // From here on host_ is never null, and the ini commands dereference it without a test.
    // barehost_ owns the substitute; a host passed in stays the caller's.
    if (!host_) {
        barehost_ = std::make_unique<tsettingshost>();
        host_ = barehost_.get();
    }
    context_.map = map;
    context_.scale = mapscale();
    context_.captionchanged = [this] { showcaption(); };

    pages_ = new QTabWidget(this);
    pages_->setObjectName("PageControl1");
    std::vector<std::pair<int32_t, std::pair<QString, QWidget *>>> made;
    for (const toptionfactory &factory : groups) {
        // A factory may return null when its group has nothing to show; the group then gets no
        // tabs and no part in validating or applying.
        std::unique_ptr<toptionpages> group = factory(context_);
        if (!group)
            continue;
        for (auto &page : group->pages(pages_)) {
            // A caption not found in pagecaptions keeps index 12, the length of the list, and so
            // sorts after every known page.
            int32_t index = int32_t(pagecaptions.size());
            for (size_t i = 0; i < pagecaptions.size(); ++i)
                if (page.first ==
                    QString::fromUtf8(pagecaptions[i].data(), qsizetype(pagecaptions[i].size())))
                    index = int32_t(i);
            made.emplace_back(index, std::move(page));
        }
        groups_.push_back(std::move(group));
    }
    // Groups hand over their pages in their own order, so the tabs are sorted by index. The stable
    // sort keeps pages with an equal index, such as two unknown captions, in the order they were
    // made.
    std::stable_sort(made.begin(), made.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (auto &[index, page] : made) {
        pages_->addTab(page.second, page.first);
        // Filled in step with addTab, so tabindex_[t] belongs to tab t. When a showing lacks page
        // 6, the page with index 7 sits at tab 6, which is why positions and indices must not be
        // mixed.
        tabindex_.push_back(index);
    }

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName("OKBtn");
    ok->setDefault(true);
    auto *cancel = new QPushButton(fromwin("Отказ"_w), this);
    cancel->setObjectName("CancelBtn");
    // No help file comes with the program.
    auto *help = new QPushButton(fromwin("&Помощ"_w), this);
    help->setObjectName("HelpBtn");
    help->setEnabled(false);
    auto *loadini = new QPushButton(QStringLiteral("Load Ini"), this);
    loadini->setObjectName("Button1");
    auto *saveini = new QPushButton(QStringLiteral("Save Ini"), this);
    saveini->setObjectName("Button6");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(loadini);
    buttons->addWidget(saveini);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, [this] { OKBtnClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(loadini, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(saveini, &QPushButton::clicked, this, [this] { Button6Click(); });

    placement().apply(this, pages_);
    showcaption();
}

// A child deleted by hand leaves its parent's list of children, so the base class does not delete
// the tabs a second time.
TOptionPagesDlg::~TOptionPagesDlg()
{
    // The pages go while their groups, whose handlers they call as they
    // lose the focus, are still there.
    delete pages_;
}

void TOptionPagesDlg::setpageindex(int32_t index)
{
    for (size_t t = 0; t < tabindex_.size(); ++t)
        if (tabindex_[t] == index) {
            pages_->setCurrentIndex(int(t));
            return;
        }
    pages_->setCurrentIndex(0);
}

int32_t TOptionPagesDlg::pageindex() const
{
    const int current = pages_->currentIndex();
    // An empty tab widget reports -1, which becomes page 0.
    return current >= 0 && size_t(current) < tabindex_.size() ? tabindex_[size_t(current)] : 0;
}

void TOptionPagesDlg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events can come again, for instance when a minimised window is restored; filling then
    // would overwrite what was typed.
    if (!filled_) {
        filled_ = true;
        fill();
    }
}

void TOptionPagesDlg::fill()
{
    context_.scale = mapscale();
    // The scale that "Save Ini" compares with afterwards to see whether a new one was applied. It
    // is read again here, so a scale brought by "Load Ini" does not count as new.
    showscale_ = mapscale();
    for (auto &group : groups_)
        group->fill();
    showcaption();
}

void TOptionPagesDlg::showcaption()
{
    // The file the symbology pages hold until OK makes it "curnom".
    const std::string &nompath = context_.nompath.empty() ? nomtables().nompath : context_.nompath;
    setWindowTitle(
        fromwin(std::string("Параметри - мащаб 1:"_w) + groupedscale(context_.scale) + " " + nompath));
}

bool TOptionPagesDlg::applyall()
{
    // All groups are checked before the first is applied, so a refusal in the last one leaves
    // nothing half taken.
    for (auto &group : groups_) {
        QWidget *field = nullptr;
        const QString message = group->validate(field);
        if (message.isEmpty())
            continue;
        // The page that holds the field comes to the front first.
        for (QWidget *w = field; w; w = w->parentWidget())
            if (const int tab = pages_->indexOf(w); tab >= 0) {
                pages_->setCurrentIndex(tab);
                break;
            }
        showmsgdlg(towin(message), mtError, mbOK, 0);
        if (field) {
            // Focus is set after the message box has closed, and the text is selected so that
            // typing replaces it.
            field->setFocus();
            if (auto *edit = qobject_cast<QLineEdit *>(field))
                edit->selectAll();
        }
        return false;
    }
    for (auto &group : groups_)
        group->apply();
    // A positive scale that differs is set; otherwise a changed table still needs a recomputation
    // at the present scale. With the map at 1000, a context scale of 5000 sets 5000, while 1000 or
    // 0 with nomchanged sets 1000 again.
    if (context_.scale > 0 && context_.scale != mapscale())
        setnomscale(context_.scale);
    else if (context_.nomchanged)
        setnomscale(mapscale());
    // Cleared because the dialog may stay open after "Save Ini", and a later OK must start from a
    // clean flag.
    context_.nomchanged = false;
    return true;
}

void TOptionPagesDlg::OKBtnClick()
{
    if (!applyall())
        return;
    accept();
}

void TOptionPagesDlg::Button1Click()
{
    tfiledialog request;
    request.filter = dialogfilter("*.ini|*.ini");
    request.folder = settingsfolder();
    const std::vector<std::string> chosen = choosefiles(*this, request);
    if (chosen.empty())
        return;
    // The settings change at once, without OK. applied_ is set even when a note comes back, so the
    // main window refreshes although the dialog may end with Cancel.
    const std::string note = readini(nativepath(chosen.front()), false, *host_);
    applied_ = true;
    if (!note.empty())
        showmsg(note);
    // Text typed but not yet applied is replaced by the settings now in force.
    fill();
}

void TOptionPagesDlg::Button6Click()
{
    // Nothing is asked for a file while a field is refused.
    for (auto &group : groups_) {
        QWidget *field = nullptr;
        if (!group->validate(field).isEmpty()) {
            // Called for its refusal: the same check fails again, and applyall() shows the message
            // and focuses the field without applying anything.
            applyall();
            return;
        }
    }
    tsavefiledialog request;
    request.caption = fromwin("Запис на параметрите"_w);
    request.filter = dialogfilter("*.ini|*.ini");
    request.folder = enginepath(settingspath().parent_path()) + "/";
    request.name = enginepath(settingspath());
    if (!choosesavefile(*this, request) || request.name.empty())
        return;
    const std::string path = request.name;
    if (!overwriteallowed(path))
        return;
    // saveini() is handed no values from the pages, so they must be applied first. This comes
    // after the file questions, so backing out of those leaves the settings alone.
    if (!applyall())
        return;
    // Set before writing: the values are already taken, even if the file cannot be saved.
    applied_ = true;
    std::string error;
    if (!saveini(nativepath(path), false, *host_, error))
        showmsg(error);
    // A new scale closes the dialog, as cancelled.
    if (mapscale() != showscale_)
        reject();
}

void TOptionPagesDlg::done(int result)
{
    // OK, Cancel and closing the window all end in done(), so the placement is kept for each of
    // them. It is captured before the base class hides the dialog.
    placement().capture(this, pages_);
    QDialog::done(result);
}

void ParafileClick(TMainForm &form)
{
    tmapchild *window = form.activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    // The state before the dialog, against which writenomifchanged() decides whether the file
    // needs writing.
    const std::string tables = nomtablestext();
    TOptionPagesDlg dialog(&form, map, optiongroups(), &form.settingshost());
    dialog.setpageindex(shelloptions().parapage);
    // Its destructor does the closing work on every way out, exceptions included. It must be
    // declared after the dialog and the saved text: locals are destroyed in reverse order, so both
    // are still alive when it reads them.
    struct tafterwork {
        TMainForm &form;
        TOptionPagesDlg &dialog;
        const std::string &tables;
        ~tafterwork()
        {
            shelloptions().parapage = dialog.pageindex();
            writenomifchanged(tables);
            savethemelayers();
            char scale[32];
            // Precision zero prints no decimals, so a scale of 5000 gives "1:5000", without the
            // grouping spaces of the dialog's caption.
            std::snprintf(scale, sizeof scale, "1:%0.f", double(mapscale()));
            form.statuspanel(1).setText(QString::fromLatin1(scale));
            if (ttoolbars *bars = form.toolbars())
                bars->updatepointmethod(bars->pointmethod());
        }
    } after{form, dialog, tables};
    const int result = dialog.exec();
    if (result == QDialog::Accepted || dialog.applied()) {
        form.setmaxundo();
        // The background colour and every map window redrawn.
        form.setcolor();
    }
}
