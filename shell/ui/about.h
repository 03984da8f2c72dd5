// The about box: the program's name, version and description, and the date
// of the program file.
#pragma once

#include <QDialog>

#include <filesystem>

class QLabel;

class TAboutBox : public QDialog
{
  public:
    explicit TAboutBox(QWidget *parent = nullptr);

    // "Дата " and the file's last write in local time; empty when there is no such file.
    static QString dateline(const std::filesystem::path &file);

    QLabel *dateitem() const { return Date; }

  private:
    QLabel *Date;
};
