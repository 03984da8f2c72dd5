// The transformation dialog's page "Проекции": a list of surveyed points read
// from or written to the point files of surveying instruments and converted
// from the current coordinate system into the target one. The dialog embeds
// the page and takes from it the two systems for transforming the whole map.
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QComboBox;
class QString;
class tcstransform;

class tprojpage : public QWidget
{
  public:
    explicit tprojpage(QWidget *parent = nullptr);
    ~tprojpage() override;

    // The current and the target system; list index = system index + 1.
    QComboBox *ComboBox1() const;
    QComboBox *ComboBox2() const;
    // The systems chosen: list positions - 1 (-1 for the undefined system).
    int32_t srcindex() const;
    int32_t dstindex() const;
    // The transformation between the two systems, or none.
    const tcstransform *cstrans() const;
    // The whole map can be transformed between the two systems.
    bool canconvertmap() const;
    // Why it cannot, in the system's words; empty when it can.
    QString whynot() const;
    // Run after each change of the two systems, so the dialog follows.
    std::function<void()> changed;
    // On entering the page: the map's system (+ 1) becomes the current one.
    void enter(int32_t mapsystem);
    // List position of the target system, kept between openings of the dialog.
    int32_t lastdstsys() const;
    void setlastdstsys(int32_t position);

  private:
    struct tstate;
    std::unique_ptr<tstate> state_;
};
