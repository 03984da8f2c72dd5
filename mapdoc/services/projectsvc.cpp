/*
 * Holds the registered project service and error-marker store as unowned pointers, null until set;
 * saving and loading markers goes through the store and does nothing without one.
 */
#include "mapdoc/services/projectsvc.h"

namespace
{
tprojectservice *service_ = nullptr;
terrmarkerstore *markerstore_ = nullptr;
} // namespace

tprojectservice *projectservice()
{
    return service_;
}

void setprojectservice(tprojectservice *service)
{
    service_ = service;
}

terrmarkerstore *errmarkerstore()
{
    return markerstore_;
}

void seterrmarkerstore(terrmarkerstore *store)
{
    markerstore_ = store;
}

void saveerrmarkers(tafile &map)
{
    if (markerstore_)
        markerstore_->save(map);
}

void loaderrmarkers(tafile &map)
{
    if (markerstore_)
        markerstore_->load(map);
}
