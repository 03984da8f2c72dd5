// A group of tabs of the sub-compartment card. The card makes the groups'
// pages once, tells them the row it shows after every move, and asks them
// before it moves on or closes, so what a tab holds is posted or refused.
#pragma once

#include <QString>

#include <string>
#include <utility>
#include <vector>

class QWidget;
class tafile;

// The row the card shows.
struct tpodcardrow {
    // The map file the card was opened for; its folder is the project folder.
    tafile *map = nullptr;
    // The compartment right-aligned in 5 and the sub-compartment in its
    // normal form, Windows-1251; both empty when the table has no rows.
    std::string otdel;
    std::string pod;
    // The sub-compartment's area in hectares (XA) and its forested area (LAREA).
    double xa = 0;
    double larea = 0;
    // Edits may be posted to the project (its status allows it).
    bool editable = false;
};

class tpodcardtabs
{
  public:
    virtual ~tpodcardtabs() = default;
    // The group's pages with their tab captions, made once for the card.
    virtual std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) = 0;
    // The card has moved to the row (also on opening).
    virtual void show(const tpodcardrow &row) = 0;
    // Before the card moves or closes: false, with the message in the
    // system's words, keeps the card on its row.
    virtual bool leave(QString &message)
    {
        (void)message;
        return true;
    }
};
