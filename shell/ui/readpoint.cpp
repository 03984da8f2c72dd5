/*
 * Asks the user for a point's east and north coordinates and lets them switch the input method on
 * a toolbar. Execute takes the caller's point and an origin, fills the fields and runs the dialog;
 * on Ok, confirm parses the fields back and Execute copies the result out. The members hold the
 * point relative to the origin, which is added for display and subtracted on reading only while
 * the shared fullcoord option is on.
 */
#include "shell/ui/readpoint.h"

#include "foundation/cp1251.h"
#include "foundation/ui/codepageqt.h"
#include "shell/settings.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include <string_view>

namespace
{
void (*readhook)(TFreadpoint &) = nullptr;
// Where the dialog stood last; none before the first closing.
QPoint lastpos(-1, -1);

// Text that doesn't parse, an empty field included, yields old, so a bad entry leaves the
// coordinate as it was.
double number(const QLineEdit &field, double old)
{
    bool ok = false;
    const double value = field.text().trimmed().toDouble(&ok);
    return ok ? value : old;
}
} // namespace

TFreadpoint::TFreadpoint(int method, std::function<void(int)> setmethod) : setmethod_(std::move(setmethod))
{
    setWindowTitle(fromwin("Координати на точка"_w));
    auto *form = new QFormLayout;
    east_ = new QLineEdit(this);
    north_ = new QLineEdit(this);
    full_ = new QCheckBox(fromwin("Пълни координати"_w), this);
    form->addRow(fromwin("Изток (м)"_w), east_);
    form->addRow(fromwin("Север (м)"_w), north_);
    form->addRow(full_);
    auto *bar = new QToolBar(fromwin("Допълнителни"_w), this);
    auto *group = new QActionGroup(bar);
    // The hints are spelled as the main window's are.
    const std::array<std::pair<std::string_view, std::string_view>, 4> items{{
        {"Cursor", "Mетод курсор"_w},
        {"точка"_w, "Метод точка"_w},
        {"Линия"_w, "Метод линия"_w},
        {"КЛ"_w, "Mетод клавиaтура"_w},
    }};
    for (int i = 0; i < 4; ++i) {
        QAction *a = bar->addAction(fromwin(items[size_t(i)].first));
        a->setToolTip(fromwin(items[size_t(i)].second));
        a->setCheckable(true);
        a->setChecked(i == method);
        group->addAction(a);
        methods_[size_t(i)] = a;
        // setChecked doesn't emit triggered, so checking the action here can't call setmethod_
        // again.
        connect(a, &QAction::triggered, this, [this, i] {
            if (setmethod_)
                setmethod_(i);
            methods_[size_t(i)]->setChecked(true);
        });
    }
    auto *ok = new QPushButton("Ok", this);
    auto *end = new QPushButton(fromwin("Край"_w), this);
    ok->setAutoDefault(false);
    end->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TFreadpoint::confirm);
    connect(end, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(ok);
    row->addWidget(end);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar);
    layout->addLayout(form);
    layout->addLayout(row);
    // Uses clicked, not toggled: the setChecked in Execute must not run this, or stale field text
    // would overwrite the new point. The fields are read before the option flips; with origin
    // 500000, a typed 500020 must become 20, not 500020.
    connect(full_, &QCheckBox::clicked, this, [this](bool checked) {
        // What was typed survives the change of display.
        readfields();
        shelloptions().fullcoord = checked;
        showpoint();
    });
    east_->installEventFilter(this);
    north_->installEventFilter(this);
    if (lastpos.y() > 0)
        move(lastpos);
}

TFreadpoint::~TFreadpoint()
{
    lastpos = pos();
}

void TFreadpoint::sethook(void (*hook)(TFreadpoint &))
{
    readhook = hook;
}

bool TFreadpoint::eventFilter(QObject *object, QEvent *event)
{
    // Enter in the east field moves on to north, and in north it confirms. Returning true keeps
    // the key from QDialog's own Enter handling.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (object == east_)
                north_->setFocus();
            else
                confirm();
            return true;
        }
    }
    return QDialog::eventFilter(object, event);
}

void TFreadpoint::readfields()
{
    // The fallback carries the same offset as the field, so the subtraction cancels it when
    // parsing fails.
    const bool full = shelloptions().fullcoord;
    const double ox = full ? x0_ : 0, oy = full ? y0_ : 0;
    x_ = number(*east_, x_ + ox) - ox;
    y_ = number(*north_, y_ + oy) - oy;
}

void TFreadpoint::showpoint()
{
    const bool full = shelloptions().fullcoord;
    east_->setText(QString::asprintf("%10.2f", x_ + (full ? x0_ : 0)).trimmed());
    north_->setText(QString::asprintf("%10.2f", y_ + (full ? y0_ : 0)).trimmed());
}

void TFreadpoint::confirm()
{
    readfields();
    east_->setFocus();
    accept();
}

bool TFreadpoint::Execute(double &x, double &y, double x0, double y0)
{
    x_ = x;
    y_ = y;
    x0_ = x0;
    y0_ = y0;
    full_->setChecked(shelloptions().fullcoord);
    showpoint();
    bool ok = false;
    if (readhook) {
        // Clears an earlier Accepted, since show, unlike exec, doesn't reset the result. The hook
        // has to call confirm before it returns for the point to count.
        setResult(QDialog::Rejected);
        show();
        readhook(*this);
        hide();
        ok = result() == QDialog::Accepted;
    } else {
        ok = exec() == QDialog::Accepted;
    }
    // On cancel the caller's x and y stay untouched.
    if (!ok)
        return false;
    x = x_;
    y = y_;
    return true;
}
