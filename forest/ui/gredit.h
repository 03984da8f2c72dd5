// The group edits: one form sets chosen parameters of many sub-compartments,
// the other of many compartments, of the project of a map file. The forms stay
// open after an edit; "Изход" closes them. tgroupedit does the work.
#pragma once

#include "forest/ui/choosers.h"
#include "forest/ui/greditcore.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class QTreeWidget;
class tafile;

class Tfgredit : public QDialog
{
  public:
    ~Tfgredit() override;

    tgroupedit &controller() { return *edit_; }
    // What the controls ask for, as "Редактирай" hands it on.
    tgreditrequest request() const;
    void Button2Click();
    // The range fields follow the radio group.
    void RadioGroup1Click();

  protected:
    // writable: the project may be changed; programfolder holds the national lists.
    Tfgredit(QWidget *owner, tgreditkind kind, tafile *map, const tprojectplace &project,
             const std::string &programfolder, bool writable);
    void showEvent(QShowEvent *event) override;

  private:
    struct tcoupled {
        QLineEdit *edit = nullptr;
        QTreeWidget *list = nullptr;
    };
    void codeleft(const tcoupled &c);
    void unitbutton();
    static void selectkey(QTreeWidget *list, const QString &key);

    std::unique_ptr<tgroupedit> edit_;
    tafile *map_;
    const char *section_;
    // One per parameter of greditparams(kind), in that order.
    std::vector<tcoupled> coupled_;
    QRadioButton *all_;
    QRadioButton *range_;
    QLineEdit *Edit1;
    QLineEdit *Edit2;
    QCheckBox *CheckBox1;
    QCheckBox *CheckBox2 = nullptr;
    QCheckBox *CheckBox3 = nullptr;
    QToolButton *unitbutton_ = nullptr;
    QPushButton *Button1;
    QPushButton *Button2;
};

class Tfgreditpod : public Tfgredit
{
  public:
    Tfgreditpod(QWidget *owner, tafile *map, const tprojectplace &project, const std::string &programfolder,
                bool writable)
        : Tfgredit(owner, tgreditkind::pod, map, project, programfolder, writable)
    {
    }
    // Shows the form over the map file's project modally.
    static void groupeditpod(tafile &map, QWidget *owner = nullptr);
};

class Tfgreditotdel : public Tfgredit
{
  public:
    Tfgreditotdel(QWidget *owner, tafile *map, const tprojectplace &project, const std::string &programfolder,
                  bool writable)
        : Tfgredit(owner, tgreditkind::otdel, map, project, programfolder, writable)
    {
    }
    static void groupeditotdel(tafile &map, QWidget *owner = nullptr);
};

// The forms as the map window's form service shows them; each enters its
// placement section, so that the settings file's values reach it.
tforestforms::tshow greditpodform();
tforestforms::tshow greditotdelform();
