// The about box, dated by the program file of the program folder.
#include "shell/ui/about.h"

#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <ctime>
#include <sys/stat.h>

namespace
{
// The separators of the program's regional settings.
constexpr char dateseparator = '.';
constexpr char timeseparator = ':';

// Three firs on a strip of ground.
QPixmap programicon()
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 90, 40));
    p.drawRect(QRectF(2, 42, 44, 4));
    // x is the middle of a fir, top the height of its tip and half the half width of its base at
    // 37. The middle fir stands last so that it is painted over its neighbours: it spans 13 to 35,
    // the left one 3 to 21, the right one 28 to 44.
    const struct {
        qreal x, top, half;
        QColor colour;
    } firs[] = {
        {12, 14, 9, QColor(0, 110, 40)}, {36, 16, 8, QColor(0, 120, 50)}, {24, 4, 11, QColor(0, 90, 30)}};
    for (const auto &f : firs) {
        p.setBrush(QColor(100, 70, 30));
        // The trunk runs from 36 to 43, one unit into the crown above and one into the ground
        // strip that starts at 42, so no gap shows at either end. The crown is drawn afterwards
        // and covers the joint.
        p.drawRect(QRectF(f.x - 1.5, 36, 3, 7));
        p.setBrush(f.colour);
        p.drawPolygon(QPolygonF({{f.x, f.top}, {f.x + f.half, 37}, {f.x - f.half, 37}}));
    }
    return pixmap;
}
} // namespace

QString TAboutBox::dateline(const std::filesystem::path &file)
{
    struct stat info {
    };
    if (file.empty() || ::stat(file.c_str(), &info) != 0)
        return {};
    std::tm t{};
    // A time that cannot be broken down gives null; the zeroed fields with the day set to 1 then
    // print as 01.01.1900 00:00:00 instead of a day 00.
    if (!localtime_r(&info.st_mtime, &t)) {
        t = std::tm{};
        t.tm_mday = 1;
    }
    // tm_mon counts from 0 and tm_year from 1900: day 5, month 2, year 124 become 05.03.2024. Each
    // arg fills the lowest marker left, so the order of the calls is the order of the text.
    const QString date = QString("%1%2%3%4%5")
                             .arg(t.tm_mday, 2, 10, QChar('0'))
                             .arg(dateseparator)
                             .arg(t.tm_mon + 1, 2, 10, QChar('0'))
                             .arg(dateseparator)
                             .arg(t.tm_year + 1900, 4, 10, QChar('0'));
    const QString time = QString(" %1%2%3%4%5")
                             .arg(t.tm_hour, 2, 10, QChar('0'))
                             .arg(timeseparator)
                             .arg(t.tm_min, 2, 10, QChar('0'))
                             .arg(timeseparator)
                             .arg(t.tm_sec, 2, 10, QChar('0'));
    return fromwin("Дата "_w) + date + fromwin(" г."_w) + QChar(' ') + time;
}

TAboutBox::TAboutBox(QWidget *parent) : QDialog(parent)
{
    setObjectName("AboutBox");
    setWindowTitle("About");
    auto *icon = new QLabel(this);
    icon->setObjectName("ProgramIcon");
    icon->setPixmap(programicon());
    icon->setAlignment(Qt::AlignTop);
    auto *name = new QLabel("Kvellorn", this);
    name->setObjectName("ProductName");
    QFont large = name->font();
    large.setBold(true);
    // Scaled from the label's own size, so the title keeps its proportion to the other texts
    // whatever the desktop font.
    large.setPointSizeF(large.pointSizeF() * 1.4);
    name->setFont(large);
    auto *version = new QLabel("Version 3.00", this);
    version->setObjectName("Version");
    auto *comments = new QLabel(fromwin("Програма за тестване на лесоустройствени проекти"_w), this);
    comments->setObjectName("Comments");
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // An empty name must not reach dateline: joined to the program folder it would name the folder
    // itself, and the folder's date would be shown.
    Date =
        new QLabel(program.isEmpty() ? QString() : dateline(programfolder() / program.toStdString()), this);
    Date->setObjectName("Date");
    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("OKButton");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->addWidget(name);
    texts->addWidget(version);
    texts->addSpacing(8);
    texts->addWidget(comments);
    texts->addWidget(Date);
    auto *top = new QHBoxLayout;
    top->addWidget(icon);
    top->addSpacing(12);
    top->addLayout(texts, 1);
    auto *buttons = new QHBoxLayout;
    // Equal stretches on both sides keep the button centred when the box is widened.
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
}
