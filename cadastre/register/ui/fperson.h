// The ownership-right card: one right of a property or a building and its
// subject (the owner), shown in boxes over the district's rights and subjects
// tables. The boxes hold what the user edits; the rows are written only by
// "Запис", so that opening and leaving the card any other way change nothing.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class T_dmCadData;
class thistorydrop;
namespace cadfiles
{
class tafilec;
}

class TfPerson : public QDialog
{
  public:
    // The card of the right the caller put the data module's rights on: the
    // identifier is the right's NOMKE (or the caller's own one), the EGN its
    // subject's; kind 1 a property, 2 a building. A blank EGN starts a new
    // right of the identifier, written by "Запис" only.
    TfPerson(QWidget *owner, const std::string &identifier, const std::string &egn, cadfiles::tafilec *file,
             int32_t kind, const std::string &datatype, int32_t acquisitionkind, int32_t unitnumber,
             T_dmCadData &data);
    ~TfPerson() override;

    // "Запис": with an EGN and a name the document history takes the
    // right's document, the changed fields are written and the card ends
    // with OK; otherwise the card says what is missing and stays.
    void Button1Click();

    // Run-wide: the document lines, newest first, and the right kind last typed.
    static std::vector<std::string> &documenthistory();
    static int32_t &lastrightkind();

    // Whether the card may change the rows.
    bool writable() const { return writable_; }
    bool newright() const { return newright_; }
    bool newsubject() const { return newsubject_; }
    // The text of a box of the right or of the subject (Windows-1251); empty
    // for a field the card has no box of.
    std::string righttext(const std::string &field) const;
    std::string subjecttext(const std::string &field) const;
    void setrighttext(const std::string &field, const std::string &text);
    void setsubjecttext(const std::string &field, const std::string &text);
    // What leaving the boxes does, as a user's Tab would run it.
    void leaveegn();
    void leavename();
    void leaveidp2();
    void leavesettlement();
    void choosesubjectkind();
    void leaverightkind();
    // Writes one line of the history back into the right's document boxes.
    void choosehistory(const std::string &line);

    QLineEdit *edit(const std::string &field, bool subject) const;
    QComboBox *list(const std::string &field, bool subject) const;

    QPushButton *Button1 = nullptr; // "Запис"
    QPushButton *Button2 = nullptr; // "Отказ"
    QPushButton *otherdata = nullptr, *scanned = nullptr, *grao = nullptr, *historybutton = nullptr;
    QCheckBox *dopdoc = nullptr, *nasle = nullptr;
    QComboBox *idpkind = nullptr;
    QLabel *statusline = nullptr, *parcellabel = nullptr;
    thistorydrop *history = nullptr;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

  private:
    struct tbox {
        std::string field;
        bool subject = false;
        QLineEdit *edit = nullptr;
        QComboBox *list = nullptr;
    };
    using tvalues = std::vector<std::pair<std::string, std::string>>;

    void build();
    QLineEdit *addbox(QWidget *parent, const std::string &field, bool subject, int kind, int length);
    QComboBox *addlist(QWidget *parent, const std::string &field, bool subject, std::string_view source,
                       bool cad, std::string_view code, std::string_view name);
    const tbox *box(const std::string &field, bool subject) const;
    void loadright();
    void loadsubject(uint32_t recno);
    void showvalues(bool subject, const tvalues &values);
    tvalues boxvalues(bool subject) const;
    void syncfromedit(const tbox &b);
    void syncfromlist(const tbox &b);
    void showstatus();
    void showidpkind();
    void updatedeceased();
    bool personkind() const;
    void applyreadonly();
    std::string postcode(const std::string &settlement) const;
    void ownershipkind();
    bool write();
    std::string documentline() const;

    cadfiles::tafilec *file_;
    T_dmCadData &data_;
    std::string identifier_, egn_, datatype_;
    int32_t kind_, acquisitionkind_, unitnumber_;
    std::string rightset_, subjectset_;
    std::string ekatte_, title_;
    bool writable_ = false;
    bool newright_ = false, newsubject_ = false;
    uint32_t rightrecno_ = 0, subjectrecno_ = 0;
    tvalues rightstored_, subjectstored_;
    std::string heldegn_, lastname_;
    std::vector<tbox> boxes_;
    bool loading_ = false;
    // A leaving of a box is being handled: its messages move the focus too.
    bool leaving_ = false;
};

// Makes the card the register's right card, over the data module.
void installrightcard(T_dmCadData &data);
