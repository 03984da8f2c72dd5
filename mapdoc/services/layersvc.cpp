/*
 * Holds the one program-wide set of layer factories, empty until registered.
 */
#include "mapdoc/services/layersvc.h"

tlayerobjects &layerobjects()
{
    static tlayerobjects objects;
    return objects;
}
