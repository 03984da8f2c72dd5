#include "shell/ui/rastersdlg.h"


struct TrastersDlg::tstate {
    tafile *map = nullptr;
    trastershost host;
    tbit *raster = nullptr;
    trefpoint *point = nullptr;
};

TrastersDlg::TrastersDlg(tafile &map, trastershost host, QWidget *parent)
    : QDialog(parent), d_(std::make_unique<tstate>())
{
    d_->map = &map;
    d_->host = std::move(host);
    setObjectName("rastersDlg");
    setWindowTitle(QString::fromUtf8("Растери"));
}

TrastersDlg::~TrastersDlg() = default;

tbit *TrastersDlg::handedraster() const
{
    return d_->raster;
}

trefpoint *TrastersDlg::handedpoint() const
{
    return d_->point;
}

void TrastersDlg::handover(tbit *raster, trefpoint *point, int result)
{
    d_->raster = raster;
    d_->point = point;
    done(result);
}
