// The options dialog's pages "Схема" (the sketch settings) and "Файл" (the
// header of the current map file, its coordinate system and total area).
// Everything is taken on OK; "Редакция" of a layout file opens the file at once.
#pragma once

#include "shell/optfile.h"
#include "shell/ui/optionpage.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Opens a file with the desktop's program for it; false when none took it.
// Tests put their own here; an empty one brings the desktop back.
using tdesktopopener = std::function<bool(const std::string &file)>;
void setdesktopopener(tdesktopopener opener);

class toptionfilepages : public toptionpages
{
  public:
    explicit toptionfilepages(toptionscontext &context);
    ~toptionfilepages() override;

    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override;
    void fill() override;
    QString validate(QWidget *&field) override;
    // Also saves the map file when its system changed (with its register row).
    void apply() override;

    // The map's system differs from the one it had when the dialog was made.
    bool systemchanged() const;

  private:
    QWidget *sketchpage(QWidget *parent);
    QWidget *filepage(QWidget *parent);
    void filllayouts();
    void showlayoutfile();
    void chooselayout(int index);
    void renamelayout(bool pressed);
    void renamed();
    void deletelayout();
    void picklayoutfile();
    void editlayoutfile();
    void scaleedited();
    void showscale();

    toptionscontext &context_;
    tsketchpage sketch_;
    std::unique_ptr<tmapfilepage> file_;
    QWidget *owner_ = nullptr;

    // "Схема".
    QStackedWidget *layoutstack_ = nullptr;
    QComboBox *layouts_ = nullptr;
    QLineEdit *layoutname_ = nullptr;
    QPushButton *newlayout_ = nullptr, *renamelayout_ = nullptr, *deletelayout_ = nullptr;
    QLineEdit *layoutfile_ = nullptr;
    std::array<QLineEdit *, tsketchpage::margincount> margins_{};
    QCheckBox *razshirenie_ = nullptr;
    QLineEdit *scale_ = nullptr;
    std::string shownscale_;

    // "Файл".
    QLineEdit *filename_ = nullptr;
    std::array<QLineEdit *, 7> header_{};
    QComboBox *system_ = nullptr;
    QLineEdit *east_ = nullptr, *north_ = nullptr, *area_ = nullptr;
};
